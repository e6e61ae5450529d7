#pragma once

#include <string>
#include <vector>

namespace qv {

// One desktop action per profile ("Start work") in the program's desktop entry, so that the
// desktop's launcher and dock menus start a profile directly. The installed entry cannot know
// the profiles, so the user's own entry of the same name (in $XDG_DATA_HOME/applications),
// which overrides it, holds its keys and the actions, rewritten whenever the profiles change.
// An entry there that this program did not write is the user's and is left alone, and nothing
// is written where no entry is installed (a program run from its build tree).
class LauncherActions {
public:
    static constexpr const char* entryName = "quillvesper.desktop";

    struct Places {
        std::string dataHome;               // where the user's own entry goes
        std::vector<std::string> dataDirs;  // where the installed one is looked for
        std::string program;                // this program, as the actions start it
    };

    explicit LauncherActions(Places places) : places_(std::move(places)) {}

    // Writes the user's entry for these profiles when it would change. False when it could not
    // be written, or is not this program's to write.
    bool update(const std::vector<std::string>& profileNames);

    // The user's entry: the installed entry's main group, its Exec naming `program`, and one
    // action per profile. A profile whose name cannot be written into an Exec line gets none.
    static std::string entryText(const std::string& installedEntry, const std::string& program,
                                 const std::vector<std::string>& profileNames);

private:
    Places places_;
};

}  // namespace qv
