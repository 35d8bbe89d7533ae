// The application's default error report: a failure no handler deals with ends here.
#pragma once

#include <QString>

// A modal message box with the error's text, the application title as caption; the program goes on.
void ShowErrorReport(const QString& message);
