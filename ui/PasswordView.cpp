#include "ui/PasswordView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "l10n/L10n.h"
#include "model/FailureText.h"
#include "model/Model.h"
#include "ui/Accessibility.h"
#include "ui/BackupList.h"
#include "ui/BigButton.h"
#include "ui/FocusRing.h"
#include "ui/Keyboard.h"
#include "ui/Spinner.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;
using Case = quillo::Model::Stage::Case;

namespace quillo {

namespace {

constexpr int padding = 26;
constexpr int spacing = 14;
constexpr int fieldSpacing = 6;
constexpr int spinnerSize = 22;

}  // namespace

PasswordView::PasswordView(Model& m, QWidget* parent)
    : QWidget(parent)
    , m_model(m)
{
    setObjectName(u"passwordView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    QLabel* title = ui::makeWrappingLabel(L::t(u"password.title"_s), 24, QFont::DemiBold, false, this);
    title->setObjectName(u"passwordTitle"_s);
    ui::setHeading(title);
    ui::setScreen(this, title->text(), L::t(u"password.hint"_s));
    column->addWidget(title);
    // Which backup the password opens: its device and its date, once the load has read them.
    const std::optional<backup::Info>& chosen = m_model.chosenBackup();
    if (chosen) {
        QLabel* which = ui::makeWrappingLabel(ui::backupTitle(*chosen, MediumDate()), 14, QFont::Normal, true, this);
        which->setObjectName(u"passwordBackup"_s);
        which->setToolTip(chosen->path);
        column->addWidget(which);
    }

    auto* field = new QVBoxLayout;
    field->setSpacing(fieldSpacing);
    QLabel* label = ui::makeLabel(L::t(u"password.label"_s), 14, QFont::Medium, false, this);
    label->setObjectName(u"passwordLabel"_s);
    field->addWidget(label);
    auto* row = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setObjectName(u"passwordField"_s);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setAccessibleName(label->text());
    m_field->setFont(ui::systemFont(14));
    ui::frameField(m_field);
    label->setBuddy(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    row->addWidget(m_field, 1);
    m_spinner = new ui::Spinner(spinnerSize, this);
    m_spinner->setObjectName(u"passwordSpinner"_s);
    row->addWidget(m_spinner);
    field->addLayout(row);
    m_refused = ui::makeWrappingLabel(L::t(failureKey(MessagesError::wrongPassword)), 13, QFont::DemiBold, false, this);
    m_refused->setObjectName(u"passwordRefused"_s);
    ui::setAlert(m_refused);
    field->addWidget(m_refused);
    QLabel* hint = ui::makeWrappingLabel(L::t(u"password.hint"_s), 12, QFont::Normal, true, this);
    hint->setObjectName(u"passwordHint"_s);
    field->addWidget(hint);
    column->addLayout(field);
    column->addStretch(1);

    m_open = new BigButton(
        L::t(u"password.open"_s), true, [this] { submit(); }, this);
    m_open->setObjectName(u"openBackupButton"_s);
    column->addWidget(m_open);
    auto* back = new BigButton(
        L::t(u"password.back"_s), false, [this] { m_model.choose(); }, this);
    back->setObjectName(u"passwordBackButton"_s);
    column->addWidget(back);

    ui::onEscape(this, [this] { m_model.choose(); });
    ui::focusWhenShown(this, [this] { return m_field; });
    new ui::ModelObserver(m_model, this, [this] { refresh(); });
    refresh();
}

void PasswordView::refresh()
{
    const Model::Stage& stage = m_model.stage();
    const bool unlocking = stage.is == Case::unlocking;
    m_spinner->setVisible(unlocking);
    m_field->setEnabled(!unlocking);
    m_open->setEnabled(!unlocking);
    m_open->setOpacity(unlocking ? 0.45 : 1.0);
    const bool refused = stage.is == Case::password && stage.reason == MessagesError::wrongPassword;
    m_refused->setVisible(refused);
    // While it shows, the refusal is also what the field says of itself.
    const QString hint = L::t(u"password.hint"_s);
    m_field->setAccessibleDescription(refused ? m_refused->text() + u' ' + hint : hint);
    // Once a password is refused, the next one is typed at once.
    if (!unlocking && isVisible()) {
        m_field->setFocus();
    }
}

// The typed text goes to the model once; every copy made here is wiped before it is let go.
void PasswordView::submit()
{
    if (m_model.stage().is != Case::password || m_field->text().isEmpty()) {
        return;
    }
    QString typed = m_field->text();
    // Replaced rather than cleared: clearing would record the removed characters for undo, while
    // setting the text drops the field's undo history and leaves `typed` the only holder of the
    // field's buffer, which is then wiped in place.
    m_field->setText(QString());
    QByteArray bytes = typed.toUtf8();
    std::fill(typed.begin(), typed.end(), QChar(u'\0'));
    m_model.unlock(bytes);
    std::fill(bytes.begin(), bytes.end(), '\0');
}

}  // namespace quillo
