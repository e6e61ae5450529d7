#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qv {

// One desktop entry and one icon per profile other than "default", so that docks, taskbars and
// launchers show each profile as an application of its own: "<id>.desktop" in the user's
// applications folder, named "Claude Desktop (<name>)", with StartupWMClass the profile's window
// class, an Exec that starts the profile through this program, and "<id>.png" at every
// application-icon size of the hicolor theme. The id is DesktopIdentity's, so a name cannot change
// a key, a path or an Exec line. Only files this program named and marked are ever replaced or
// removed; an entry of another program at the same path is left alone.
class ProfileDesktopEntries {
public:
    struct Places {
        std::string dataHome;               // the user's applications and icons go here
        std::vector<std::string> dataDirs;  // where the icon theme's description is looked for
        std::string program;                // this program, as the entries start it
    };
    // The profile's icon at a size, as PNG data marked as this program's (iconMarkKeyword); empty
    // when it cannot be drawn. And what the icon is drawn from, in a line: a change redraws it.
    struct Icons {
        std::function<std::string(const std::string& profileName, int pixels)> png;
        std::function<std::string(const std::string& profileName)> stamp;
    };
    // One folder of the theme's application icons, relative to the theme, and its icons' edge.
    struct IconFolder {
        std::string folder;
        int pixels = 0;
        friend bool operator==(const IconFolder&, const IconFolder&) = default;
    };

    // The text chunk keyword and value of an icon this program drew.
    static constexpr const char* iconMarkKeyword = "X-Quillvesper-Generated";
    static constexpr const char* iconMarkValue = "true";

    ProfileDesktopEntries(Places places, Icons icons);

    // Keeps the entries and icons to these profiles: writes those missing or stale, removes this
    // program's for every other profile. False when one could not be written.
    bool update(const std::vector<std::string>& profileNames);
    // Removes every entry and icon this program wrote for a profile.
    void removeAll() { update({}); }
    // The two halves of update(), for a caller that spreads the writing out: removes this
    // program's entries and icons of every profile but these; writes one profile's entry and
    // icons where they are missing or stale (false when they could not be written).
    void removeAllBut(const std::vector<std::string>& profileNames);
    bool write(const std::string& profileName);

    // The entry of a profile whose icon is drawn from `iconStamp`; empty for "default", or where
    // the program or the name cannot be written into an Exec line.
    static std::string entryText(const std::string& profileName, const std::string& program,
                                 const std::string& iconStamp);
    // The application-icon folders of the hicolor theme as the first description found in
    // `dataDirs` lists them (those of drawings that scale aside), else the sizes themes commonly have.
    static std::vector<IconFolder> iconFolders(const std::vector<std::string>& dataDirs);
    // Whether PNG data carries this program's mark.
    static bool markedIcon(const std::string& png);

    std::string entryPath(const std::string& profileName) const;
    std::vector<std::string> iconPaths(const std::string& profileName) const;

private:
    void remove(const std::string& id);

    Places places_;
    Icons icons_;
    std::vector<IconFolder> folders_;
};

}  // namespace qv
