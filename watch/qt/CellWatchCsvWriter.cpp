#include "watch/qt/CellWatchCsvWriter.h"

#include <QByteArrayList>
#include <QSaveFile>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

} // namespace

QByteArray CellWatchCsvWriter::headerLine()
{
    return QByteArrayLiteral("time,rule,cell,details,latitude,longitude") + kLineEnd;
}

QByteArray CellWatchCsvWriter::field(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const bool needsQuotes =
        bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n');
    if (!needsQuotes)
        return bytes;
    bytes.replace('"', QByteArrayLiteral("\"\""));
    return '"' + bytes + '"';
}

QByteArray CellWatchCsvWriter::rowLine(const CellWatchAlertModel::Entry& entry)
{
    const CellWatchAlert& alert = entry.alert;
    QString latitude;
    QString longitude;
    if (alert.position) {
        latitude = CellWatchAlertModel::coordinateText(alert.position->first);
        longitude = CellWatchAlertModel::coordinateText(alert.position->second);
    }
    const QString fields[] = {entry.time.toLocalTime().toString(Qt::ISODate),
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
