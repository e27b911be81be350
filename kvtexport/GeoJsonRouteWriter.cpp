/*
 * Writes a route as GeoJSON by appending text to the caller's string. begin opens the features
 * array, point and segment each add one complete feature, and end closes the array, so the calls
 * have to come in that order. The colour list given to begin is not needed, because a feature
 * carries its colour in its own properties.
 */
#include "kvtexport/GeoJsonRouteWriter.h"

#include "kvtexport/RecordingExporter.h"

void GeoJsonRouteWriter::begin(std::string& out, const std::vector<std::string>& /*colours*/)
{
    out += "{\"type\":\"FeatureCollection\",\"features\":[";
}

void GeoJsonRouteWriter::startFeature(std::string& out)
{
    // The comma goes in front of every feature but the first, since JSON allows none after the
    // last. The flag is not set back, so a writer serves one document.
    out += firstFeature_ ? "\n" : ",\n";
    firstFeature_ = false;
    out += "{\"type\":\"Feature\",\"geometry\":{\"type\":";
}

void GeoJsonRouteWriter::appendPosition(std::string& out, const PositionTracker::Position& position)
{
    out += '[';
    RouteText::appendNumber(out, position.longitude);
    out += ',';
    RouteText::appendNumber(out, position.latitude);
    if (position.altitude) {
        out += ',';
        RouteText::appendNumber(out, *position.altitude);
    }
    out += ']';
}

void GeoJsonRouteWriter::appendColour(std::string& out, std::string_view colour)
{
    // A missing colour becomes a bare null. Any other is quoted without escaping, so it must hold
    // no quotes or backslashes.
    if (colour.empty()) {
        out += "null";
        return;
    }
    out += '"';
    out += colour;
    out += '"';
}

void GeoJsonRouteWriter::point(std::string& out, const Point& point)
{
    startFeature(out);
    out += "\"Point\",\"coordinates\":";
    appendPosition(out, point.position);
    // The first brace ends the geometry, which puts the properties beside it in the feature.
    out += "},\"properties\":{\"time\":\"";
    text_.appendIsoTime(out, point.unixUs);
    out += "\",\"item\":";
    RecordingExporter::appendJsonString(out, point.item);
    out += ",\"value\":";
    RecordingExporter::appendJsonString(out, point.value);
    out += ",\"colour\":";
    appendColour(out, point.colour);
    out += "}}";
}

void GeoJsonRouteWriter::segment(std::string& out, const Segment& segment)
{
    startFeature(out);
    out += "\"LineString\",\"coordinates\":[";
    for (std::size_t at = 0; at < segment.positions.size(); ++at) {
        if (at > 0)
            out += ',';
        appendPosition(out, segment.positions[at].position);
    }
    out += "]},\"properties\":{\"colour\":";
    appendColour(out, segment.colour);
    out += ",\"from\":\"";
    // front and back require a segment with at least one position.
    text_.appendIsoTime(out, segment.positions.front().unixUs);
    out += "\",\"to\":\"";
    text_.appendIsoTime(out, segment.positions.back().unixUs);
    out += "\"}}";
}

void GeoJsonRouteWriter::end(std::string& out)
{
    out += "\n]}\n";
}
