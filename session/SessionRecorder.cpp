/*
 * Turns what happens in a live session into rows of one recording file. start() opens the writer
 * with the session's facts, then registers with the GUI definition for deliveries, colours and
 * update ends, and with the History model for inserted rows. Each notification is converted where
 * needed and handed to the writer. stop() takes the History rows still waiting, detaches from both
 * sources and closes the writer; the destructor calls it too.
 */
#include "session/SessionRecorder.h"

#include "gui/GuiDefinition.h"
#include "recording/RecordFileName.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceError.h"
#include "tracelog/TraceFormatComment.h"
#include "tracelog/TraceFormatMessage.h"
#include "tracelog/TraceHistory.h"
#include "tracelog/TraceListBox.h"
#include "tracelog/TraceListModel.h"
#include "tracelog/TraceNote.h"
#include "version/Version.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

std::string fileText(const std::string& path)
{
    // Binary mode keeps the bytes and line ends as they are. A file that cannot be opened gives an
    // empty text.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string localTimeText(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    // The format fills 24 characters with a four-digit year and the offset from UTC, so 40 leave
    // room.
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}

// The kind of a History row and its own text (without the time the row shows in front).
std::pair<const char*, std::string> kindAndText(const TraceEvent& event)
{
    // The first type that matches wins, so a type derived from another one listed here has to be
    // tested before its base. What matches none is recorded as "Event" with its full text.
    if (const auto* history = dynamic_cast<const TraceHistory*>(&event))
        return {"History", history->text};
    if (const auto* note = dynamic_cast<const TraceNote*>(&event))
        return {"Note", note->text};
    if (const auto* format = dynamic_cast<const TraceFormatComment*>(&event))
        return {"FormatComment", format->text};
    if (const auto* comment = dynamic_cast<const TraceComment*>(&event))
        return {"Comment", comment->text};
    if (const auto* message = dynamic_cast<const TraceFormatMessage*>(&event))
        return {"FormatMessage", message->text};
    if (const auto* error = dynamic_cast<const TraceError*>(&event))
        return {"Error", error->text};
    return {"Event", event.getText()};
}

std::uint32_t rgbOf(COLORREF colour)
{
    // Red goes into the highest of the three bytes: red 255, green 128, blue 0 give 0xFF8000.
    return static_cast<std::uint32_t>(redOf(colour) << 16 | greenOf(colour) << 8 | blueOf(colour));
}

} // namespace

SessionRecorder::SessionRecorder(QObject* parent) : QObject(parent) {}

SessionRecorder::~SessionRecorder()
{
    // Detaches while the members still exist, so that the GUI definition is not left with a
    // pointer to a destroyed observer.
    stop();
}

bool SessionRecorder::start(const std::string& path, const SessionSetup& setup)
{
    // A second start fails here and leaves the running recording alone. The writer is opened
    // before the observer is added, so the first delivery notified already finds it recording.
    if (writer_.isRecording() || !writer_.start(path, factsAtStart(setup)))
        return false;
    GuiDefinition::instance().addObserver(this);
    followHistory();
    return true;
}

void SessionRecorder::stop()
{
    // History rows handed over from the channel thread before the end belong to the recording.
    // They are taken while the deliveries are still recorded, so that every recorded row's
    // value is in the file too.
    if (history_ != nullptr && writer_.isRecording())
        history_->takeWaiting();
    GuiDefinition::instance().removeObserver(this);
    disconnect(historyConnection_);
    writer_.stop();
}

std::string SessionRecorder::pathFromPattern(const std::string& pattern, std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    const std::string expanded = RecordFileName::expand(pattern, local);
    // An empty name is handed back as it is, without looking for a free one.
    return expanded.empty() ? expanded : RecordFileName::firstFree(expanded);
}

SessionFacts SessionRecorder::factsAtStart(const SessionSetup& setup)
{
    using namespace std::chrono;
    SessionFacts facts;
    // One reading of the clock serves both fields, so the text and the microseconds name the same
    // moment.
    const auto now = system_clock::now();
    facts.startWallTime = localTimeText(system_clock::to_time_t(now));
    facts.startUnixUs = duration_cast<microseconds>(now.time_since_epoch()).count();
    facts.kvtVersion = KVT_VERSION;
    facts.backend = setup.backend;
    facts.interface = setup.interface;
    facts.port = setup.port;
    facts.guiDefinitionFile = setup.guiDefinitionFile;
    // Read at the start, so the recording keeps the definition as it is on disk then, even if the
    // file is edited later.
    facts.guiDefinitionText = fileText(facts.guiDefinitionFile);
    return facts;
}

void SessionRecorder::valueDelivered(const std::string& itemId, int index, const std::string& text)
{
    writer_.appendValue(itemId, index, text);
}

void SessionRecorder::colourChanged(const std::string& itemId, int index, bool background, COLORREF colour,
                                    ColourSource source)
{
    // The source is kept because a replay sends backend colours again, but leaves threshold
    // colours to the thresholds.
    writer_.appendColour(itemId, index,
                         background ? RecordingWriter::ColourTarget::Background
                                    : RecordingWriter::ColourTarget::Text,
                         rgbOf(colour),
                         source == ColourSource::Threshold ? RecordingWriter::ColourSource::Threshold
                                                           : RecordingWriter::ColourSource::Backend);
}

void SessionRecorder::updateEnded()
{
    writer_.appendUpdateEnd();
}

void SessionRecorder::followHistory()
{
    CLogWindowView* view = theHistoryLog.view();
    // Without a History window history_ is null and the recording holds no History rows. Rows
    // already in the window are not recorded, as only later insertions are signalled.
    history_ = view != nullptr ? &view->list()->traceModel() : nullptr;
    if (history_ != nullptr)
        historyConnection_ =
            connect(history_, &QAbstractItemModel::rowsInserted, this, &SessionRecorder::recordHistoryRows);
}

void SessionRecorder::recordHistoryRows(const QModelIndex& parent, int first, int last)
{
    // Only top-level rows are events of the list. history_ turns null by itself if the model is
    // destroyed.
    if (parent.isValid() || history_ == nullptr)
        return;
    // Both ends are included: first 4 and last 6 are three rows.
    for (int row = first; row <= last; ++row) {
        // The deletion notice is the window's own line about rows it dropped, not an event.
        const TraceEvent* event = history_->eventAt(row);
        if (event == nullptr || history_->isNoticeAt(row))
            continue;
        const auto [kind, text] = kindAndText(*event);
        writer_.appendHistory(event->time, kind, text);
    }
}
