#pragma once

#include <functional>

#include <QWidget>

#include "messages/Messages.h"
#include "model/SaveFailure.h"

class QBoxLayout;

namespace quillo {

class Model;

// What the window shows when a history did not open or a transcript was not written: what
// happened and where, and the ways on. A failed save is tried again, or left for the list with the
// conversation still selected; a history that did not open is checked again, or left for a backup
// or another history found.
class ErrorView : public QWidget
{
    Q_OBJECT

public:
    explicit ErrorView(Model& m, QWidget* parent = nullptr);

private:
    void addSaveFailure(const SaveFailure& failure);
    void addHistoryFailure(MessagesError reason);
    void addMessage(const QString& text, const QString& name, qreal points, bool secondary);
    void addButton(const QString& key, const QString& name, std::function<void()> action);

    Model& m_model;
    QBoxLayout* m_column = nullptr;
};

}  // namespace quillo
