#pragma once

#include "watch/qt/CellWatchAlertModel.h"

#include <QByteArray>
#include <QString>

// Writes a model's alerts as CSV (RFC 4180) in the order the table shows them, newest first:
// comma separated, CRLF line ends, UTF-8, a field with a comma, quote or line break in double
// quotes with its quotes doubled. The header line is "time,rule,cell,details,latitude,longitude";
// time is ISO 8601 local time with its offset, and the position is split into two number
// columns that are empty when it is unknown.
//
// Threads: any thread, as long as the model is not changed meanwhile (in practice the GUI
// thread, which owns the model).
class CellWatchCsvWriter {
  public:
    struct Result {
        bool ok = false;
        QString error; // the file's error string when the write failed
    };

    static QByteArray headerLine();
    static QByteArray rowLine(const CellWatchAlertModel::Entry& entry);
    // The file appears whole or not at all: it is written aside and renamed at the end, so a
    // failed write never leaves half a table where an earlier export was.
    static Result write(const CellWatchAlertModel& model, const QString& path);

  private:
    static QByteArray field(const QString& text);
};
