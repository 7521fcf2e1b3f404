#pragma once

#include <QDialog>
#include <QHash>
#include <QJsonObject>

#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;

// The modal form in which the user switches studies on and sets their parameters. It reads
// the chart's settings through `current` and hands each change to `apply`, which answers
// whether the settings accepted it.
class ChartStudyDialog : public QDialog {
public:
    using Reader = std::function<QJsonObject()>;
    using Applier = std::function<bool(const QString& key, const QJsonObject& patch)>;

    ChartStudyDialog(Reader current, Applier apply, QWidget* parent = nullptr);

    // Sends the form of the selected study; false (and nothing changed) when refused.
    bool applyChanges();
    // The study being edited.
    QString selectedStudy() const;

private:
    void fill();
    void applyPressed();

    Reader current;
    Applier apply;
    QComboBox* picker = nullptr;
    QCheckBox* enabled = nullptr;
    QFormLayout* form = nullptr;
    QHash<QString, QLineEdit*> fields;
};
