#include "ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QLabel>
#include <QList>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace quillo::ui {

namespace {

constexpr char decorativeProperty[] = "quilloDecorative";
constexpr char screenProperty[] = "quilloScreen";
// The role a label takes instead of its own.
constexpr char labelRoleProperty[] = "quilloLabelRole";

bool isDecorative(const QObject* object)
{
    return object->property(decorativeProperty).toBool();
}

bool isScreen(const QObject* object)
{
    return object->property(screenProperty).toBool();
}

// Whether assistive technologies see `widget` among its parent's children: not a window, not
// decorative, not a focus frame (as Qt's own containers leave them out), and not a screen that is
// not shown (the window keeps some screens for later).
bool isSeen(const QWidget& widget)
{
    return !widget.isWindow() && !isDecorative(&widget) && qobject_cast<const QFocusFrame*>(&widget) == nullptr
        && !(isScreen(&widget) && widget.isHidden());
}

// The widget children that assistive technologies see, in the order Qt gives them.
QList<QWidget*> shownChildren(const QWidget& widget)
{
    QList<QWidget*> shown;
    for (QObject* child : widget.children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        if (childWidget != nullptr && isSeen(*childWidget)) {
            shown.append(childWidget);
        }
    }
    return shown;
}

// A container whose decorative children are left out; the window itself is the desktop's frame.
class Container : public QAccessibleWidget
{
public:
    Container(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    int childCount() const override { return static_cast<int>(shownChildren(*widget()).size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> shown = shownChildren(*widget());
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr) {
            return -1;
        }
        return static_cast<int>(shownChildren(*widget()).indexOf(qobject_cast<QWidget*>(child->object())));
    }
};

// A label that reads as its text, in the role it was given.
class MarkedLabel : public QAccessibleWidget
{
public:
    MarkedLabel(QLabel* label, QAccessible::Role role)
        : QAccessibleWidget(label, role)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        return t == QAccessible::Name && own.isEmpty() ? static_cast<QLabel*>(widget())->text() : own;
    }
};

// Whether some child widget is left out of the tree, or may be.
bool hasHiddenChild(const QWidget& widget)
{
    for (const QObject* child : widget.children()) {
        if (child->isWidgetType() && (isDecorative(child) || isScreen(child))) {
            return true;
        }
    }
    return false;
}

// Asked for each class of `object`, the most derived first; answers only for that one, so that
// a widget with an interface of Qt's own keeps it.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || className != QLatin1StringView(object->metaObject()->className())) {
        return nullptr;
    }
    if (className == u"quillo::RootView"_s) {
        return new Container(widget, QAccessible::Window);
    }
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && label->property(labelRoleProperty).isValid()) {
        return new MarkedLabel(label, static_cast<QAccessible::Role>(label->property(labelRoleProperty).toInt()));
    }
    if (isScreen(widget)) {
        return new Container(widget, QAccessible::Pane);
    }
    return hasHiddenChild(*widget) ? new Container(widget, QAccessible::Client) : nullptr;
}

}  // namespace

void setDecorative(QWidget* widget)
{
    widget->setProperty(decorativeProperty, true);
}

namespace {

// Qt keeps the interface it made for an object: one made before the object was marked (setting a
// label's text makes one while a reader listens) goes when it does not answer as `right` says, so
// that the next one follows the mark.
void remakeUnless(QObject* object, bool (*right)(QAccessibleInterface*))
{
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object);
    if (made != nullptr && !right(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

bool isContainer(QAccessibleInterface* made)
{
    return dynamic_cast<Container*>(made) != nullptr;
}

void setLabelRole(QLabel* label, QAccessible::Role role)
{
    label->setProperty(labelRoleProperty, static_cast<int>(role));
    remakeUnless(label, [](QAccessibleInterface* made) { return dynamic_cast<MarkedLabel*>(made) != nullptr; });
}

}  // namespace

void setHeading(QLabel* label)
{
    setLabelRole(label, QAccessible::Heading);
}

void setAlert(QLabel* label)
{
    setLabelRole(label, QAccessible::AlertMessage);
}

void setScreen(QWidget* screen, const QString& title, const QString& subtitle)
{
    screen->setProperty(screenProperty, true);
    remakeUnless(screen, [](QAccessibleInterface* made) { return made->role() == QAccessible::Pane; });
    if (QWidget* holder = screen->parentWidget()) {
        remakeUnless(holder, isContainer);
    }
    screen->setAccessibleName(title);
    screen->setAccessibleDescription(subtitle);
}

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace quillo::ui
