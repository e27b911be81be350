#pragma once

#include "gui/ItemObserver.h"
#include "recording/RecordingWriter.h"
#include "session/SessionSetup.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <ctime>
#include <string>

class QModelIndex;
class TraceListModel;

// Records the running session: every value delivery, run-time colour change and update end
// (as the GUI definition's observer) and every row that arrives in the History window, into
// one recording file, together with the facts of the session that its owner gives.
//
// Threads: start(), stop() and the History rows on the GUI thread; valueDelivered(),
// colourChanged() and updateEnded() on the delivering thread, where they only queue a row
// (RecordingWriter).
// The object outlives the channel thread, so a delivery that still sees it as observer after
// stop() is harmless: the writer drops it.
class SessionRecorder : public QObject, public ItemObserver {
  public:
    explicit SessionRecorder(QObject* parent = nullptr);
    ~SessionRecorder() override;

    // Starts recording into the file at path (never an existing one), with the facts of setup;
    // false with failure() set when the file cannot be made.
    bool start(const std::string& path, const SessionSetup& setup);
    // Commits everything and closes the file.
    void stop();

    bool isRecording() const { return writer_.isRecording(); }
    const RecordingWriter& writer() const { return writer_; }

    // The file that a "RecordFile" pattern names at the time `now`, with its date and time
    // fields filled and moved to a free name when that file exists; empty for an empty pattern.
    static std::string pathFromPattern(const std::string& pattern, std::time_t now);
    // The facts of setup, completed with the start time (now), this program's version and the
    // text of the GUI definition file.
    static SessionFacts factsAtStart(const SessionSetup& setup);

    void valueDelivered(const std::string& itemId, int index, const std::string& text) override;
    void colourChanged(const std::string& itemId, int index, bool background, COLORREF colour,
                       ColourSource source) override;
    void updateEnded() override;

  private:
    void followHistory();
    void recordHistoryRows(const QModelIndex& parent, int first, int last);

    RecordingWriter writer_;
    QPointer<TraceListModel> history_;
    QMetaObject::Connection historyConnection_;
};
