#pragma once

#include <QList>
#include <QString>

// The guided tours: three fixed workflows, each step naming the control it points at by object
// name.
namespace chat {

struct GuideStep {
    QString id;
    QString target;
    QString cn;
    QString en;
};

// The steps of a flow ("research", "lists", "data"); empty for any other id.
QList<GuideStep> guideSteps(const QString& flow);

}  // namespace chat
