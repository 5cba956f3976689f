#include "ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace quillo::ui {

namespace {

constexpr char decorativeProperty[] = "quilloDecorative";

bool isDecorative(const QObject* object)
{
    return object->property(decorativeProperty).toBool();
}

// The widget children that assistive technologies see, in the order Qt gives them.
QList<QWidget*> shownChildren(const QWidget& widget)
{
    QList<QWidget*> shown;
    for (QObject* child : widget.children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        if (childWidget != nullptr && !childWidget->isWindow() && !isDecorative(childWidget)) {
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

bool hasDecorativeChild(const QWidget& widget)
{
    for (const QObject* child : widget.children()) {
        if (child->isWidgetType() && isDecorative(child)) {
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
    return hasDecorativeChild(*widget) ? new Container(widget, QAccessible::Client) : nullptr;
}

}  // namespace

void setDecorative(QWidget* widget)
{
    widget->setProperty(decorativeProperty, true);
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
