#include "ui/PeriodView.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <iterator>

#include "l10n/L10n.h"
#include "model/Model.h"
#include "ui/FocusRing.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;

namespace quillo::ui {

namespace {

constexpr int lineSpacing = 6;
constexpr qreal textPoints = 12;

// The choice's entries: the presets in their order, then the user's own dates.
const QString presetKeys[] = { u"period.all"_s, u"period.months"_s, u"period.thisyear"_s, u"period.lastyear"_s };
constexpr int ownDates = static_cast<int>(std::size(periodPresets));

// A date field that Tab leaves at once, as it leaves every other control of the screen; the arrow
// keys move between its day, month and year.
class DayField : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace

PeriodView::PeriodView(Model& m, DateText dateText, Clock today, QWidget* parent)
    : QWidget(parent)
    , m_model(m)
    , m_dateText(std::move(dateText))
    , m_today(std::move(today))
{
    setObjectName(u"periodView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(lineSpacing);
    m_span = makeLabel(QString(), textPoints, QFont::Normal, true, this);
    m_span->setObjectName(u"periodSpan"_s);
    column->addWidget(m_span);
    column->addWidget(makeChoice());
    m_model.setOfferedPeriods(offeredPeriods(m_today()));
    new ModelObserver(m_model, this, [this] { refresh(); });
    refresh();
}

QWidget* PeriodView::makeChoice()
{
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    m_choice = new QComboBox(line);
    m_choice->setObjectName(u"periodChoice"_s);
    m_choice->setAccessibleName(L::t(u"period.choice"_s));
    m_choice->setAccessibleDescription(m_choice->accessibleName());
    m_choice->view()->setAccessibleName(m_choice->accessibleName());
    m_choice->setFont(systemFont(textPoints));
    for (const QString& key : presetKeys) {
        m_choice->addItem(L::t(key));
    }
    m_choice->addItem(L::t(u"period.dates"_s));
    m_choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_choice, &QComboBox::activated, this, [this](int index) { choose(index); });
    row->addWidget(m_choice);
    row->addStretch(1);
    m_from = makeDate(u"periodFrom"_s, L::t(u"period.from"_s));
    m_to = makeDate(u"periodTo"_s, L::t(u"period.to"_s));
    connect(m_from, &QDateEdit::dateChanged, this, [this] { writeDates(true); });
    connect(m_to, &QDateEdit::dateChanged, this, [this] { writeDates(false); });
    row->addWidget(m_from);
    row->addWidget(m_to);
    for (QWidget* control :
        { static_cast<QWidget*>(m_choice), static_cast<QWidget*>(m_from), static_cast<QWidget*>(m_to) }) {
        ringWhenFocused(control);
    }
    return line;
}

// A date field in the user's locale, with a calendar to pick the day from.
QDateEdit* PeriodView::makeDate(const QString& name, const QString& accessibleName)
{
    auto* field = new DayField(this);
    field->setObjectName(name);
    field->setAccessibleName(accessibleName);
    field->setToolTip(accessibleName);
    field->setFont(systemFont(textPoints));
    field->setCalendarPopup(true);
    field->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    return field;
}

void PeriodView::refresh()
{
    const std::optional<Conversation>& selected = m_model.selected();
    setVisible(selected.has_value());
    if (!selected) {
        return;
    }
    const std::optional<TimePoint>& first = m_model.firstMessage();
    const Span span { first ? localDay(*first) : QDate(), localDay(selected->last) };
    m_showing = true;
    showSpan(span);
    showChoice(span);
    showDates(span);
    m_showing = false;
    const bool saving = m_model.stage().is == Model::Stage::Case::saving;
    m_choice->setEnabled(!saving);
    m_from->setEnabled(!saving && span.first.isValid());
    m_to->setEnabled(!saving && span.first.isValid());
}

void PeriodView::showSpan(const Span& span)
{
    const std::optional<TimePoint>& first = m_model.firstMessage();
    m_span->setText(span.first.isValid()
            ? L::t(u"period.span"_s, { m_dateText(*first), m_dateText(m_model.selected()->last) })
            : QString());
}

// The entry of the model's period; a preset that selects no message is disabled: one whose days
// lie outside the span at once, one that falls in a gap of the conversation once the model has
// read it. The presets of today are what the model looks at for the next selection.
void PeriodView::showChoice(const Span& span)
{
    const QDate today = m_today();
    auto* entries = qobject_cast<QStandardItemModel*>(m_choice->model());
    for (int i = 0; i < ownDates; ++i) {
        const Period period = presetPeriod(periodPresets[i], today);
        entries->item(i)->setEnabled(meets(period, span) && !m_model.emptyPeriods().contains(period));
    }
    m_model.setOfferedPeriods(offeredPeriods(today));
    const std::optional<PeriodPreset> preset = presetOf(m_model.period(), today);
    m_choice->setCurrentIndex(preset ? static_cast<int>(*preset) : ownDates);
}

void PeriodView::showDates(const Span& span)
{
    const Period& period = m_model.period();
    for (QDateEdit* field : { m_from, m_to }) {
        if (span.first.isValid()) {
            field->setDateRange(span.first, span.last);
        }
    }
    m_from->setDate(period.from.value_or(span.first.isValid() ? span.first : span.last));
    m_to->setDate(period.to.value_or(span.last));
}

void PeriodView::choose(int index)
{
    if (index >= 0 && index < ownDates) {
        m_model.setPeriod(presetPeriod(periodPresets[index], m_today()));
    } else {
        m_model.setPeriod({ m_from->date(), m_to->date() });
    }
}

// The days of the two fields; a first day moved past the last takes the last along, and the other
// way round.
void PeriodView::writeDates(bool fromMoved)
{
    if (m_showing) {
        return;
    }
    QDate from = m_from->date();
    QDate to = m_to->date();
    if (from > to && fromMoved) {
        to = from;
    } else if (from > to) {
        from = to;
    }
    m_model.setPeriod({ from, to });
}

}  // namespace quillo::ui
