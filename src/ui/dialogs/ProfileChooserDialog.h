#pragma once

#include <QDialog>

#include <cstddef>
#include <optional>

#include "platform/ProfileChooser.h"

class QListWidget;

namespace qv {

// A small dialog listing a few profiles with their dots; the first is selected.
// Return or a double click takes the selected one; Escape or Cancel takes none.
class ProfileChooserDialog : public QDialog {
public:
    explicit ProfileChooserDialog(const ChooserDescription& description, QWidget* parent = nullptr);

    // The chosen entry once accepted; nothing otherwise.
    std::optional<std::size_t> chosen() const;
    QListWidget& list() const { return *list_; }

private:
    QListWidget* list_;
};

}  // namespace qv
