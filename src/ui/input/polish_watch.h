#pragma once

#include <functional>

class QWidget;

// Runs `handler` for every widget of the application as it is first polished, wherever it is
// built: a page, a row built later, a dialog. One filter on the application serves every rule;
// a rule named by a `key` already given is not added again.
void onEveryPolish(const char* key, std::function<void(QWidget*)> handler);
