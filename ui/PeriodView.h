#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

#include "messages/Messages.h"
#include "ui/PeriodPresets.h"

class QComboBox;
class QDateEdit;
class QLabel;

namespace quillo {

class Model;

namespace ui {

// Below the conversation list, for the selected conversation: its span, from the first message's
// date to the last's, and the choice of the days a save writes, a preset or two dates bounded by
// the span. It shows the model's period and writes the user's choice into it.
class PeriodView : public QWidget
{
    Q_OBJECT

public:
    using DateText = std::function<QString(TimePoint)>;  // a date as the rows show it
    using Clock = std::function<QDate()>;  // today's local date

    PeriodView(Model& m, DateText dateText, Clock today, QWidget* parent = nullptr);

private:
    QWidget* makeChoice();
    QDateEdit* makeDate(const QString& name, const QString& accessibleName);

    void refresh();
    void showSpan(const Span& span);
    void showChoice(const Span& span);
    void showDates(const Span& span);
    void choose(int index);
    void writeDates(bool fromMoved);

    Model& m_model;
    const DateText m_dateText;
    const Clock m_today;
    QLabel* m_span = nullptr;
    QComboBox* m_choice = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    // Set while the view writes the model's state into its controls, whose signals must then not
    // write it back.
    bool m_showing = false;
};

}  // namespace ui
}  // namespace quillo
