#include "ui/RootView.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "l10n/L10n.h"
#include "platform/UserSession.h"
#include "ui/AccessView.h"
#include "ui/Accessibility.h"
#include "ui/DoneView.h"
#include "ui/ErrorView.h"
#include "ui/Icons.h"
#include "ui/Keyboard.h"
#include "ui/ListView.h"
#include "ui/PasswordView.h"
#include "ui/PushButton.h"
#include "ui/ScreenScroller.h"
#include "ui/Spinner.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;
using Case = quillo::Model::Stage::Case;

namespace quillo {

namespace {

// The product's name is the same in every language.
const QString productName = u"Quillo Export"_s;
constexpr QSize minimumWindowSize(520, 600);
constexpr QSize idealWindowSize(560, 660);
constexpr int appIconSize = 30;
constexpr int spinnerSize = 40;

QFrame* makeDivider(const QString& name, QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setObjectName(name);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    ui::setDecorative(divider);
    return divider;
}

// The stages that one screen shows, kept while the model moves between them.
int screenGroup(Case stage)
{
    switch (stage) {
    case Case::list:
    case Case::saving:
        return 1;
    case Case::password:
    case Case::unlocking:
        return 2;
    default:
        return 0;
    }
}

}  // namespace

RootView::RootView(std::shared_ptr<const AddressBook> book, std::shared_ptr<const UserSession> user,
    Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_model(Model::create(std::move(book), user))
    , m_user(std::move(user))
    , m_workspace(workspace)
{
    setObjectName(u"rootView"_s);
    ui::installAccessibility();
    setWindowTitle(productName);
    setMinimumSize(minimumWindowSize);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(makeHeader());
    stack->addWidget(makeDivider(u"topDivider"_s, this));
    m_content = new QWidget(this);
    m_content->setObjectName(u"content"_s);
    m_screens = new QStackedLayout(m_content);
    m_scroller = new ui::ScreenScroller(m_content, this);
    stack->addWidget(m_scroller, 1);
    stack->addWidget(makeDivider(u"bottomDivider"_s, this));
    m_footer = makeFooter();
    stack->addWidget(m_footer);

    ui::closeOnKeys(this);
    new ui::ModelObserver(*m_model, this, [this] { showStage(); });
    showStage();
}

RootView::~RootView()
{
    // The screens refer to the model, which goes with this object's members: they go first.
    delete m_content;
}

QSize RootView::sizeHint() const
{
    // As tall as the design's ideal where the computer's screen has room for it.
    const QSize ideal(idealWindowSize.width(), std::min(idealWindowSize.height(), roomOnScreen()));
    return ideal.expandedTo(minimumSize());
}

QWidget* RootView::makeHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(u"header"_s);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 14, 22, 14);
    row->setSpacing(10);
    auto* icon = new QLabel(header);
    icon->setObjectName(u"appIcon"_s);
    icon->setPixmap(ui::appIconPixmap(appIconSize, devicePixelRatioF()));
    icon->setFixedSize(appIconSize, appIconSize);
    // The product's name stands beside it.
    ui::setDecorative(icon);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel* title = ui::makeLabel(productName, 17, QFont::DemiBold, false, header);
    title->setObjectName(u"headerTitle"_s);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return header;
}

QWidget* RootView::makeFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(u"footer"_s);
    auto* box = new QVBoxLayout(footer);
    box->setContentsMargins(12, 12, 12, 12);
    QLabel* note = ui::makeLabel(L::t(u"privacy"_s), 12, QFont::Normal, true, footer);
    note->setObjectName(u"privacyNote"_s);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    box->addWidget(note);
    return footer;
}

QWidget* RootView::makeLoadingView()
{
    auto* view = new QWidget(m_content);
    view->setObjectName(u"loadingView"_s);
    auto* centre = new QVBoxLayout(view);
    auto* spinner = new ui::Spinner(spinnerSize, view);
    spinner->setObjectName(u"loadingSpinner"_s);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    ui::setScreen(view, QString());
    return view;
}

QWidget* RootView::screenFor(const Model::Stage& stage)
{
    switch (stage.is) {
    case Case::access:
    case Case::choose:
        return new AccessView(*m_model, m_workspace, m_content);
    case Case::password:
    case Case::unlocking:
        return new PasswordView(*m_model, m_content);
    case Case::loading:
        return makeLoadingView();
    case Case::list:
    case Case::saving:
        if (m_list == nullptr) {
            m_list = new ListView(*m_model, m_content);
            m_list->setObjectName(u"listView"_s);
            m_screens->addWidget(m_list);
        }
        return m_list;
    case Case::done:
        return new DoneView(*m_model, m_workspace, stage, m_user->downloadsFolder(), m_content);
    case Case::error:
        // A backup that could not be opened is told on the chooser, where another can be chosen.
        if (stage.reason && m_model->readsBackup()) {
            return new AccessView(*m_model, m_workspace, m_content);
        }
        return new ErrorView(*m_model, m_content);
    }
    return nullptr;
}

void RootView::showStage()
{
    const Model::Stage& stage = m_model->stage();
    const int group = screenGroup(stage.is);
    const bool sameScreen = m_shown && (group != 0 ? screenGroup(m_shown->is) == group : *m_shown == stage);
    if (sameScreen) {
        return;
    }
    m_shown = stage;
    QWidget* next = screenFor(stage);
    if (m_screens->indexOf(next) < 0) {
        m_screens->addWidget(next);
    }
    m_screens->setCurrentWidget(next);
    // Runs from the model observer's own turn of the event loop, never inside a screen's handler.
    delete m_screen;
    m_screen = next == m_list ? nullptr : next;
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A window must not change its own size from inside its resize: the fit comes right after.
    QMetaObject::invokeMethod(this, &RootView::fitFooter, Qt::QueuedConnection);
}

void RootView::fitFooter()
{
    // The privacy note wraps onto more lines in a narrower window; the window's minimum height
    // counts them all, so that the note never covers the screen above it.
    const int needed = m_footer->layout()->totalHeightForWidth(m_footer->width());
    if (needed > 0 && needed != m_footer->minimumHeight()) {
        m_footer->setMinimumHeight(needed);
    }
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_model->start();
    }
}

bool RootView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
        fitScreen();
        // The window never gets smaller than the design's minimum nor than what its screen needs,
        // such as all the lines of a wrapped text, as far as the computer's screen has room.
        setMinimumSize(layout()->totalMinimumSize().expandedTo(minimumWindowSize));
        break;
    case QEvent::Move:
    case QEvent::ScreenChangeInternal:
        fitScreen();
        break;
    default:
        break;
    }
    return handled;
}

int RootView::roomOnScreen() const
{
    // The height the computer's screen leaves the window, less the window's frame.
    return screen()->availableGeometry().height() - (frameGeometry().height() - height());
}

void RootView::fitScreen()
{
    // That room less the header and the footer is the most the shown screen may ask for; what it
    // needs beyond that scrolls.
    const int besides = layout()->totalMinimumSize().height() - m_scroller->minimumSizeHint().height();
    m_scroller->setTallest(roomOnScreen() - besides);
}

}  // namespace quillo
