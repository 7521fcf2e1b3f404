/*
 * Edits one study at a time in a form whose fields are shared by the studies. The picker's item
 * data holds the study key; picking another study refills the fields from settings read afresh, so
 * text typed but not applied is lost. Applying collects the check box and field texts, has them
 * turned into a patch and passes it to the applier, and a refusal shows a warning.
 */
#include "chart/chart_study_dialog.h"

#include "chart/chart_study_form.h"
#include "chart/cloud_indicators.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/message_box.h"
#include "ui/form_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

ChartStudyDialog::ChartStudyDialog(Reader current, Applier apply, QWidget* parent)
    : QDialog(parent)
    , current(std::move(current))
    , apply(std::move(apply))
{
    setObjectName(QStringLiteral("chartStudyDialog"));
    setWindowTitle(QStringLiteral("技术指标"));
    // Wide enough for the longest row, so the dialog keeps its size while studies change.
    setMinimumWidth(400);
    form = new QFormLayout(this);

    picker = new QComboBox(this);
    picker->setObjectName(QStringLiteral("studyPicker"));
    // The constructor parameter of the same name hides the member and has already been moved from,
    // so the member is reached through `this`.
    const QJsonObject studies = this->current();
    for (auto it = studies.constBegin(); it != studies.constEnd(); ++it)
        picker->addItem(ChartStudies::label(it.key()) + QStringLiteral("  ") + it.key().toUpper(), it.key());
    addFormRow(form, QStringLiteral("指标"), picker);

    enabled = new QCheckBox(QStringLiteral("在图表中显示"), this);
    enabled->setObjectName(QStringLiteral("studyEnabled"));
    form->addRow(enabled);

    // A field is made for every known parameter up front; fill() then shows only those the
    // selected study has.
    for (const StudyParameter& parameter : studyParameters()) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("studyField-") + parameter.name);
        fields.insert(parameter.name, edit);
        addFormRow(form, parameter.label, edit);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    form->addRow(buttons);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { applyPressed(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Return in a field applies as Apply does and keeps the dialog open; Escape closes it.
    fillInKeys(this, picker, buttons->button(QDialogButtonBox::Apply));

    picker->setCurrentIndex(0);
    // Connected after the list is built, so adding items causes no refills; the direct call below
    // does the first one.
    connect(picker, &QComboBox::currentIndexChanged, this, [this] { fill(); });
    fill();
}

QString ChartStudyDialog::selectedStudy() const
{
    return picker->currentData().toString();
}

void ChartStudyDialog::fill()
{
    const QJsonObject study = current().value(selectedStudy()).toObject();
    enabled->setChecked(study.value(QStringLiteral("enabled")).toBool());
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const bool has = study.contains(it.key());
        // This hides the label along with the field. Hidden fields are also emptied, so no value
        // of the study shown before stays in them.
        form->setRowVisible(it.value(), has);
        it.value()->setText(has ? studyFieldText(study.value(it.key())) : QString());
    }
}

bool ChartStudyDialog::applyChanges()
{
    const QString key = selectedStudy();
    const QJsonObject study = current().value(key).toObject();
    QHash<QString, QString> texts;
    // Hidden fields are sent along too; studyPatch() skips the parameters that the study lacks.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        texts.insert(it.key(), it.value()->text());
    return apply(key, studyPatch(study, enabled->isChecked(), texts));
}

void ChartStudyDialog::applyPressed()
{
    // The fields are left as typed after a refusal, so the user can correct them.
    if (!applyChanges())
        plainMessage(this, QMessageBox::Warning, QStringLiteral("技术指标"), QStringLiteral("参数超出范围，请检查周期或锚点。"));
}
