#pragma once

#include "watch/CellWatchAlert.h"

#include <QApplication>
#include <QDateTime>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

// One QApplication for the whole test program, made on first use. Local time is fixed at two
// hours east of UTC without summer time, so that shown times and offsets are known texts.
inline QApplication& testApplication()
{
    static QApplication* application = [] {
        setenv("TZ", "KVT-2", 1);
        tzset();
        static int argc = 1;
        static char name[] = "cellwatch-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *application;
}

using Position = std::optional<std::pair<double, double>>;

inline CellWatchAlert makeAlert(std::string rule, std::string cell, std::string details,
                                Position position = {})
{
    CellWatchAlert alert;
    alert.rule = std::move(rule);
    alert.cell = std::move(cell);
    alert.details = std::move(details);
    alert.position = position;
    return alert;
}

// 2024-05-01 10:00:00 UTC plus seconds, which is 12:00:00 local time in the tests.
inline QDateTime utcTime(int seconds = 0)
{
    return QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}
