#pragma once

#include <QPointer>
#include <QWidget>

// The keyboard of a form through a busy period in which the form disables its inputs. Qt
// hands the focus of a widget being disabled on to the next enabled one, often the button
// that closes the form, where the user's next Return would close it unapplied. `hold`, called
// before the inputs are disabled, parks the focus on the form itself, where Return presses
// the form's default button only when that is enabled; `release`, called once inputs may be
// enabled again, gives the focus back to the widget that held it as soon as that widget can
// take it. A user who moved the focus meanwhile keeps it where it went.
class BusyFocus {
public:
    void hold(QWidget* form);
    void release();

private:
    QPointer<QWidget> form;
    QPointer<QWidget> holder;
};
