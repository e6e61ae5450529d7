#pragma once

#include <QObject>

#include <functional>

#include "platform/Appearance.h"

class QPalette;

namespace qv {

// Light or dark, read from the application palette: dark when the window colour
// is darker than its text. Follows palette changes (a theme or colour-scheme switch).
class QtAppearance : public QObject, public Appearance {
public:
    explicit QtAppearance(QObject* parent = nullptr);

    static bool isDark(const QPalette& palette);

    bool isDark() const override;
    void setChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> handler_;
};

}  // namespace qv
