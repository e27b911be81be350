/*
 * Writes a route as a single GPX track, one fix at a time. trackFix starts a new track segment
 * whenever a run begins, closing the one before it, and end closes the last. A flag that says
 * whether a segment is open links these calls.
 */
#include "kvtexport/GpxRouteWriter.h"

void GpxRouteWriter::begin(std::string& out, const std::vector<std::string>& /*colours*/)
{
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"kvtexport\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
           "xmlns:kvt=\"";
    out += kNamespace;
    out += "\">\n<trk>\n";
}

void GpxRouteWriter::trackFix(std::string& out, const Fix& fix)
{
    // The first fix must start a run, or its point would land outside any trkseg.
    if (fix.startsRun) {
        if (segmentOpen_)
            out += "</trkseg>\n";
        out += "<trkseg>\n";
        segmentOpen_ = true;
    }
    const PositionTracker::TrackFix& track = *fix.fix;
    out += "<trkpt lat=\"";
    RouteText::appendNumber(out, track.position.latitude);
    out += "\" lon=\"";
    RouteText::appendNumber(out, track.position.longitude);
    out += "\">";
    if (track.position.altitude) {
        out += "<ele>";
        RouteText::appendNumber(out, *track.position.altitude);
        out += "</ele>";
    }
    if (!track.time.empty()) {
        out += "<time>";
        RouteText::appendXml(out, track.time);
        out += "</time>";
    }
    // A null value leaves the extensions out, while an empty string still writes an element.
    if (fix.value != nullptr) {
        out += "<extensions><kvt:value item=\"";
        RouteText::appendXml(out, fix.item);
        out += "\">";
        RouteText::appendXml(out, *fix.value);
        out += "</kvt:value></extensions>";
    }
    out += "</trkpt>\n";
}

void GpxRouteWriter::end(std::string& out)
{
    // Without any fix no segment was opened, and the track stays empty.
    if (segmentOpen_)
        out += "</trkseg>\n";
    out += "</trk>\n</gpx>\n";
}
