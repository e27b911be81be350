// The real KVT with its position source on the real gpsd (gpsfake replaying a route of the
// test's own) beside the simulation, recording unattended: the recording holds the fixes as
// gpsd reported them, and its three route exports put every point on the route.

#include "FileText.h"
#include "recording/SqliteStatement.h"
#include "tests/support/GpsdRoute.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Sets both the length of the route written for gpsfake and the range onRoute searches, so the two
// have to share it.
constexpr int kRouteFixes = 60;

// True when the latitude is one of the route's, as the items round it (7 decimals).
bool onRoute(double latitude, double longitude)
{
    // The route runs along one meridian, so the longitude is compared with a single constant and
    // only latitudes need a search.
    if (std::abs(longitude - gpsd_route::kLongitude) > 1e-9)
        return false;
    for (int fix = 0; fix < kRouteFixes; ++fix) {
        // Rounding to 7 decimals moves a value by at most 0.5e-7; the extra 0.01e-7 absorbs
        // floating-point error. A latitude rounded by 0.4e-7 still matches, one that is 0.6e-7
        // away does not.
        if (std::abs(latitude - gpsd_route::latitudeOf(fix)) < 0.51e-7)
            return true;
    }
    return false;
}

// KVT beside the simulation in a folder of its own with the examples, its History followed
// through the mirror file, reading positions from gpsd at the given port.
class PositionKvtRun : public testing::Test {
  protected:
    void TearDown() override
    {
        // A test that ends on a failed assertion never reaches closeKvt, so a KVT still running is
        // killed here.
        if (kvt_.state() != QProcess::NotRunning) {
            kvt_.kill();
            kvt_.waitForFinished(5000);
        }
    }

    // extraSettings: further elements of KVT.ini.
    void prepare(int gpsdPort, const std::string& extraSettings = {})
    {
        ASSERT_TRUE(work_.isValid());
        const QDir examples(QStringLiteral(KVT_SOURCE_DIR "/examples"));
        // QFile::copy refuses to replace an existing file, so the examples are copied before
        // KVT.ini is written.
        for (const QString& name : examples.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(examples.filePath(name), work_.filePath(name)));
        const std::string settings = "<KVTSettings><ProcessModel>SingleProcess</ProcessModel>"
                                     "<BackendModel>Simulation</BackendModel><SimulationInterval>100"
                                     "</SimulationInterval><GpsdServer>127.0.0.1:" +
                                     std::to_string(gpsdPort) + "</GpsdServer>" + extraSettings +
                                     "</KVTSettings>\n";
        ASSERT_TRUE(writeFile(work_.filePath("KVT.ini"), QString::fromStdString(settings)));
    }

    // Needs prepare first, because KVT starts in the folder that prepare fills.
    void startKvt()
    {
        // setProcessEnvironment replaces the whole environment, so the additions go into a copy of
        // the current one. The offscreen platform needs no display, and the two paths keep KVT's
        // configuration and history mirror inside the temporary folder.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", work_.filePath("config"));
        environment.insert("KVT_HISTORY_MIRROR", work_.filePath("history.txt"));
        kvt_.setProcessEnvironment(environment);
        // The settings name the recording without a folder, and recordingPath looks for it here.
        kvt_.setWorkingDirectory(work_.path());
        kvt_.setProcessChannelMode(QProcess::ForwardedChannels);
        kvt_.start(QStringLiteral(KVT_BINARY_DIR "/app/KVT"), {});
        ASSERT_TRUE(kvt_.waitForStarted(5000));
    }

    void closeKvt()
    {
        // On Unix terminate() sends SIGTERM, and a process that dies of a signal reports
        // CrashExit. NormalExit with code 0 therefore shows that KVT ended through its own exit.
        kvt_.terminate();
        ASSERT_TRUE(kvt_.waitForFinished(10000));
        EXPECT_EQ(kvt_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kvt_.exitCode(), 0);
    }

    QByteArray history() const { return contentOf(work_.filePath("history.txt")); }

    // Declared before kvt_ and so destroyed after it: the folder outlives the process object that
    // works in it.
    QTemporaryDir work_;
    QProcess kvt_;
};

// The same with gpsfake replaying the route into gpsd, recording into drive.kvtrec.
class PositionKvt : public PositionKvtRun {
  protected:
    void SetUp() override
    {
        // A skip in SetUp leaves out the test body but still runs TearDown, which then finds
        // route_ empty and gpsfake_ null.
        if (!gpsd_route::installed())
            GTEST_SKIP() << "gpsfake or gpsd is not installed (Debian packages gpsd-clients and gpsd)";
        route_ = gpsd_route::write("position-kvt", kRouteFixes);
        const int port = gpsd_route::unusedPort();
        gpsfake_ = std::make_unique<gpsd_route::GpsfakeRun>(route_, port);
        ASSERT_TRUE(gpsfake_->started());
        // KVT is started only after this check, since the test expects a History without any GPS
        // line.
        ASSERT_TRUE(gpsd_route::listening(port)) << "gpsd did not listen on port " << port;
        prepare(port, "<RecordFile>drive.kvtrec</RecordFile>");
    }

    void TearDown() override
    {
        // Goes against the order of SetUp: KVT first, then gpsfake, and the route file last, once
        // its reader is gone.
        PositionKvtRun::TearDown();
        gpsfake_.reset();
        if (!route_.empty())
            std::filesystem::remove(route_);
    }

    // Returns the first column of each row as text. A recording that can't be opened gives an
    // empty result, the same as a query without rows.
    std::vector<std::string> column(const std::string& sql) const
    {
        std::vector<std::string> texts;
        sqlite3* database = nullptr;
        if (sqlite3_open_v2(recordingPath().c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            // The inner block ends the statement's life before sqlite3_close, which refuses to
            // close a connection that still has unfinalized statements.
            SqliteStatement statement(database, sql.c_str());
            while (statement.step() == SQLITE_ROW)
                texts.push_back(statement.columnText(0));
        }
        // Runs after a failed open too, because SQLite usually hands out a connection even then,
        // and closing a null one does nothing.
        sqlite3_close(database);
        return texts;
    }

    // Waits until the recording holds `wanted` positions; how many it held then.
    std::size_t recordPositions(std::size_t wanted)
    {
        const std::string sql = "SELECT value FROM value_named WHERE item_id = 'gps.lat' AND value <> ''";
        std::size_t seen = 0;
        // At most 300 looks 100 ms apart, so about 30 seconds plus the time of the queries.
        // Running out of looks returns the smaller count, which the caller has to check.
        for (int look = 0; look < 300 && seen < wanted && kvt_.state() == QProcess::Running; ++look) {
            if (QFile::exists(QString::fromStdString(recordingPath())))
                seen = column(sql).size();
            QThread::msleep(100);
        }
        return seen;
    }

    QByteArray exported(const char* format) const
    {
        QProcess kvtexport;
        kvtexport.start(QStringLiteral(KVT_BINARY_DIR "/kvtexport/kvtexport"),
                        {"--format", format, QString::fromStdString(recordingPath())});
        // QProcess collects the output while it waits, so a long export can't block on a full
        // pipe.
        EXPECT_TRUE(kvtexport.waitForFinished(30000));
        EXPECT_EQ(kvtexport.exitCode(), 0)
            << format << ": " << kvtexport.readAllStandardError().toStdString();
        return kvtexport.readAllStandardOutput();
    }

    // The file name has to match the RecordFile setting given in SetUp.
    std::string recordingPath() const { return work_.filePath("drive.kvtrec").toStdString(); }

    std::string route_;
    std::unique_ptr<gpsd_route::GpsfakeRun> gpsfake_;
};

// Every [lon, lat, ...] position of the GeoJSON's features, points and lines alike.
std::vector<std::pair<double, double>> geoJsonPositions(const QByteArray& text)
{
    std::vector<std::pair<double, double>> positions;
    // Qt turns missing or mistyped JSON values into empty ones, so malformed text yields no
    // positions instead of an error; the test's minimum count catches that.
    const QJsonArray features = QJsonDocument::fromJson(text).object().value("features").toArray();
    for (const QJsonValue& feature : features) {
        const QJsonObject geometry = feature.toObject().value("geometry").toObject();
        QJsonArray coordinates = geometry.value("coordinates").toArray();
        // A Point holds one bare position where a line holds a list of them, so it is put into a
        // list of one for the loop below.
        if (geometry.value("type").toString() == "Point")
            coordinates = QJsonArray{coordinates};
        // GeoJSON puts longitude first; the pairs are latitude first, as onRoute takes them.
        for (const QJsonValue& position : coordinates)
            positions.emplace_back(position.toArray().at(1).toDouble(), position.toArray().at(0).toDouble());
    }
    return positions;
}

// Every position of KML's coordinates ("lon,lat[,alt]" separated by blanks) or of GPX's trkpt.
std::vector<std::pair<double, double>> xmlPositions(const QByteArray& text)
{
    std::vector<std::pair<double, double>> positions;
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("trkpt")) {
            positions.emplace_back(reader.attributes().value("lat").toDouble(),
                                   reader.attributes().value("lon").toDouble());
        } else if (reader.name() == QLatin1String("coordinates")) {
            for (const QString& tuple : reader.readElementText().split(' ', Qt::SkipEmptyParts)) {
                // "13.405,52.5,34" becomes the pair (52.5, 13.405), and the altitude is dropped.
                // value() gives an empty string for a missing part, which converts to 0 and so
                // fails the route check.
                const QStringList parts = tuple.split(',');
                positions.emplace_back(parts.value(1).toDouble(), parts.value(0).toDouble());
            }
        }
    }
    // The loop also ends at a parse error, so without this check a truncated document would pass
    // as a short one.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return positions;
}

TEST_F(PositionKvt, RecordsGpsdsFixesAndItsRouteExportsPutEveryPointOnTheRoute)
{
    startKvt();
    // Stops the test here when too little was recorded, so the latitude loop below can't pass on
    // an empty list.
    ASSERT_GE(recordPositions(15), 15u) << "KVT recorded too few positions";
    // KVT is closed before the checks, so the queries and all three exports read the same finished
    // recording.
    closeKvt();

    const std::vector<std::string> latitudes =
        column("SELECT value FROM value_named WHERE item_id = 'gps.lat' AND value <> ''");
    // Only the latitude is tested here, with the constant longitude filled in; the DISTINCT query
    // below covers the recorded longitudes by requiring exactly one text.
    for (const std::string& latitude : latitudes)
        EXPECT_TRUE(onRoute(std::stod(latitude), gpsd_route::kLongitude)) << latitude;
    EXPECT_EQ(column("SELECT DISTINCT value FROM value_named WHERE item_id = 'gps.lon' AND value <> ''"),
              std::vector<std::string>{"13.405"});
    EXPECT_EQ(column("SELECT text FROM history WHERE text LIKE 'GPS %'"), std::vector<std::string>{})
        << "gpsd listened before KVT started and stayed";

    for (const char* format : {"geojson", "kml", "gpx"}) {
        const QByteArray text = exported(format);
        const auto positions = std::string(format) == "geojson" ? geoJsonPositions(text) : xmlPositions(text);
        // Without a minimum, an export with no positions would pass the loop below.
        EXPECT_GE(positions.size(), 10u) << format;
        for (const auto& [latitude, longitude] : positions)
            EXPECT_TRUE(onRoute(latitude, longitude)) << format << ": " << latitude << ", " << longitude;
    }
}

// No gpsd where the setting points: KVT says so once in the History, and starts and closes as
// it does without positions.
TEST_F(PositionKvtRun, WithoutGpsdWritesGpsLostOnceAndClosesWithCodeZero)
{
    const int port = gpsd_route::unusedPort();
    prepare(port);
    startKvt();
    const QByteArray lost = "GPS lost: 127.0.0.1:" + QByteArray::number(port);
    // Polls for up to about 10 seconds, as the line appears only after KVT has started and tried
    // to connect.
    for (int look = 0; look < 100 && !history().contains(lost); ++look)
        QThread::msleep(100);
    ASSERT_TRUE(history().contains(lost)) << history().toStdString();
    // The count means something only after further failed tries, since a repeated message could
    // not have appeared before them.
    QThread::msleep(4500); // two more tries
    EXPECT_EQ(history().count(lost), 1) << history().toStdString();
    closeKvt();
}

} // namespace
