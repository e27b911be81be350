/*
 * Turns alerts into CSV bytes and saves them through a QSaveFile. write() sends the header line,
 * then one rowLine() for each model row from row 0 on. rowLine() passes its six texts through
 * field(), which alone decides about quotes. The column names in headerLine() and the array in
 * rowLine() must keep the same order.
 */
#include "watch/qt/CellWatchCsvWriter.h"

#include <QByteArrayList>
#include <QSaveFile>

#include <cstdlib>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// ISO 8601 local time with its offset from UTC, "2024-05-01T12:00:00+02:00". Qt's own ISO
// form leaves the offset out for local times, and writes "Z" where the offset is zero.
QString isoLocalTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    // The sign is split off so that the division works on a positive number: -12600 seconds gives
    // -210, minutes is 210 and the text ends in "-03:30".
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int minutes = std::abs(offsetMinutes);
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offsetMinutes < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QByteArray CellWatchCsvWriter::headerLine()
{
    return QByteArrayLiteral("time,rule,cell,details,latitude,longitude") + kLineEnd;
}

QByteArray CellWatchCsvWriter::field(const QString& text)
{
    // Searching bytes is enough, since in UTF-8 these four ASCII characters never occur inside a
    // multi-byte character.
    QByteArray bytes = text.toUtf8();
    const bool needsQuotes =
        bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n');
    if (!needsQuotes)
        return bytes;
    // Must come before the outer quotes are added, or those would be doubled too: say "hi" becomes
    // "say ""hi""".
    bytes.replace('"', QByteArrayLiteral("\"\""));
    return '"' + bytes + '"';
}

QByteArray CellWatchCsvWriter::rowLine(const CellWatchAlertModel::Entry& entry)
{
    const CellWatchAlert& alert = entry.alert;
    // Both stay empty without a position, so the row still has six fields.
    QString latitude;
    QString longitude;
    if (alert.position) {
        latitude = CellWatchAlertModel::coordinateText(alert.position->first);
        longitude = CellWatchAlertModel::coordinateText(alert.position->second);
    }
    const QString fields[] = {isoLocalTime(entry.time),
                              QString::fromStdString(alert.rule),
                              QString::fromStdString(alert.cell),
                              QString::fromStdString(alert.details),
                              latitude,
                              longitude};
    QByteArrayList quoted;
    for (const QString& text : fields)
        quoted.append(field(text));
    return quoted.join(',') + kLineEnd;
}

CellWatchCsvWriter::Result CellWatchCsvWriter::write(const CellWatchAlertModel& model, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString()};
    file.write(headerLine());
    for (int row = 0; row < model.rowCount(); ++row)
        file.write(rowLine(model.entryAt(row)));
    // A failed write leaves the file in an error state that commit() reports.
    if (!file.commit())
        return {false, file.errorString()};
    return {true, {}};
}
