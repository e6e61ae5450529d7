#include "ui/manage/LinkHandlerOption.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "core/links/LinkHandlerRegistration.h"

namespace qv {

namespace {

constexpr const char* failedText = "The desktop did not take the change; links go where they went before.";

}  // namespace

LinkHandlerOption::LinkHandlerOption(LinkHandlerRegistration& registration, QWidget* parent)
    : QWidget(parent),
      registration_(registration),
      checkBox_(new QCheckBox(QString::fromUtf8(LinkHandlerRegistration::title), this)),
      error_(new QLabel(this)) {
    // Spans the tab: its explanation is wrapped at the width it is given, and the tab's height is
    // reckoned at the tab's width (a row narrower than the tab would need more lines than that).
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    checkBox_->setChecked(registration_.isEnabled());
    layout->addWidget(checkBox_);

    auto* explanation = new QLabel(QString::fromUtf8(LinkHandlerRegistration::explanation), this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    // Read as the box's description, and indented under its text.
    explanation->setContentsMargins(checkBox_->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                        checkBox_->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                                    0, 0, 0);
    checkBox_->setAccessibleDescription(explanation->text());
    layout->addWidget(explanation);

    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);

    connect(checkBox_, &QCheckBox::toggled, this, [this](bool checked) { apply(checked); });
}

// isHidden() tells whether the label itself was hidden, so the text is reported even while the
// window is off screen.
QString LinkHandlerOption::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void LinkHandlerOption::apply(bool enabled) {
    if (registration_.setEnabled(enabled)) {
        error_->clear();
        error_->hide();
        return;
    }
    // Without the blocker, setChecked() would emit toggled and run apply() again with the restored
    // state.
    const QSignalBlocker blocker(checkBox_);
    checkBox_->setChecked(registration_.isEnabled());
    error_->setText(QString::fromUtf8(failedText));
    error_->show();
}

}  // namespace qv
