#pragma once

#include <QJsonObject>
#include <QString>

class QDialog;
class QWidget;

// The read-only panel of an earlier assistant run: "receipt" shows the results the service
// recorded for its tool calls, "memory" the memories and sources it used. The dialog deletes
// itself when closed; its caller shows it.
QDialog* makeInspectionDialog(QWidget* parent, const QString& kind, const QJsonObject& run);
