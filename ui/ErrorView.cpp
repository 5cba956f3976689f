/*
 * Builds one centred column of messages and buttons from the stage the model holds when the view
 * is constructed; nothing here updates it afterwards. The constructor picks one of three contents,
 * and the helpers append widgets to the shared column in call order, between two stretches. Object
 * names link the steps: the constructor finds the labels again by name to describe the screen, so
 * that has to come after the contents are added. The buttons do no work themselves but hand
 * control back to the model or to the backup chooser.
 */
#include "ui/ErrorView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/L10n.h"
#include "model/FailureText.h"
#include "model/Model.h"
#include "ui/Accessibility.h"
#include "ui/BackupChooser.h"
#include "ui/Keyboard.h"
#include "ui/PushButton.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

constexpr int padding = 26;
constexpr int spacing = 14;

}  // namespace

ErrorView::ErrorView(Model& m, QWidget* parent)
    : QWidget(parent)
    , m_model(m)
{
    setObjectName(u"errorView"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(spacing);
    m_column->addStretch(1);
    const Model::Stage& stage = m_model.stage();
    // A failed save is tested first, so it wins if the stage also carries a reason. With neither
    // set, a general message and a retry still give the user a way on.
    if (stage.notSaved) {
        addSaveFailure(*stage.notSaved);
    } else if (stage.reason) {
        addHistoryFailure(*stage.reason);
    } else {
        addMessage(L::t(u"error"_s), u"errorMessage"_s, 20, false);
        addButton(u"access.retry"_s, u"errorRetryButton"_s, [this] { m_model.start(); });
    }
    m_column->addStretch(1);
    const QLabel* reason = findChild<QLabel*>(u"errorReason"_s);
    // The message label is used without a null check, so every branch above must add one named
    // errorMessage. Only a history failure adds errorReason; otherwise the description is empty.
    ui::setScreen(this, findChild<QLabel*>(u"errorMessage"_s)->text(), reason != nullptr ? reason->text() : QString());
    // The first button is what is done first here.
    ui::focusWhenShown(this, [this] { return findChild<QPushButton*>(); });
}

void ErrorView::addSaveFailure(const SaveFailure& failure)
{
    addMessage(saveFailureText(failure), u"errorMessage"_s, 20, false);
    // The selection and the store stay as the save left them, so the same conversation is saved
    // again, or still selected in the list.
    addButton(u"error.saveagain"_s, u"errorSaveButton"_s, [this] { m_model.save(); });
    addButton(u"access.back"_s, u"errorBackButton"_s, [this] { m_model.setStage({ Model::Stage::Case::list }); });
}

void ErrorView::addHistoryFailure(MessagesError reason)
{
    addMessage(openFailureText(m_model.historyPath()), u"errorMessage"_s, 20, false);
    addMessage(L::t(failureKey(reason)), u"errorReason"_s, 14, true);
    addButton(u"access.retry"_s, u"errorRetryButton"_s, [this] { m_model.start(); });
    addButton(u"access.choose"_s, u"errorChooseButton"_s, [this] { ui::chooseBackup(m_model, this); });
    addButton(u"list.other"_s, u"errorOtherButton"_s, [this] { m_model.choose(); });
}

void ErrorView::addMessage(const QString& text, const QString& name, qreal points, bool secondary)
{
    QLabel* message = ui::makeWrappingLabel(text, points, QFont::Normal, secondary, this);
    message->setObjectName(name);
    message->setAlignment(Qt::AlignCenter);
    if (name == u"errorMessage"_s) {
        ui::setHeading(message);
    }
    m_column->addWidget(message);
}

// The view is the connection's context object, so the action, which captures it, is dropped when
// the view is destroyed.
void ErrorView::addButton(const QString& key, const QString& name, std::function<void()> action)
{
    auto* button = new ui::PushButton(L::t(key), this);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, std::move(action));
    m_column->addWidget(button, 0, Qt::AlignHCenter);
}

}  // namespace quillo
