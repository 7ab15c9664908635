#pragma once

#include <functional>
#include <optional>
#include <ostream>

// One way a setup dialog can end, as a row of a table: what the person does in the dialog and
// what the runner answers (script), what DoModal returns, and the settings the dialog chose
// (none: the caller's stay as they were).
template <class Dialog, class Settings> struct DialogOutcome {
    const char* name;
    std::function<int(Dialog&)> script;
    int result;
    std::optional<Settings> chosen;
};

// Failure messages name the row.
template <class Dialog, class Settings>
void PrintTo(const DialogOutcome<Dialog, Settings>& row, std::ostream* os) {
    *os << row.name;
}
