/*
 * Writes a route as a KML document of placemarks. begin defines one shared style for each listed
 * colour, and point and segment refer to it by an id formed from the colour's text, so a colour
 * used later has to be in that list. end closes the document.
 */
#include "kvtexport/KmlRouteWriter.h"

void KmlRouteWriter::begin(std::string& out, const std::vector<std::string>& colours)
{
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
           "<Document>\n";
    for (const std::string& colour : colours) {
        const std::string kml = RouteText::kmlColour(colour);
        // The id is "c" plus the colour without its first character: "#ff8000" becomes "cff8000".
        // An entry must not be empty, as substr(1) would throw.
        out += "<Style id=\"c" + colour.substr(1) + "\"><LineStyle><color>" + kml +
               "</color><width>4</width></LineStyle><IconStyle><color>" + kml +
               "</color></IconStyle></Style>\n";
    }
}

void KmlRouteWriter::appendStyleUrl(std::string& out, std::string_view colour)
{
    // Without a colour the placemark names no style. Otherwise the id has to be formed just as in
    // begin, or the reference finds nothing.
    if (colour.empty())
        return;
    out += "<styleUrl>#c";
    out += colour.substr(1);
    out += "</styleUrl>";
}

void KmlRouteWriter::appendCoordinates(std::string& out, const PositionTracker::Position& position)
{
    RouteText::appendNumber(out, position.longitude);
    out += ',';
    RouteText::appendNumber(out, position.latitude);
    if (position.altitude) {
        out += ',';
        RouteText::appendNumber(out, *position.altitude);
    }
}

void KmlRouteWriter::appendData(std::string& out, const char* name, std::string_view value)
{
    out += "<Data name=\"";
    // The name is written unescaped, so callers pass plain literals; only the value goes through
    // appendXml.
    out += name;
    out += "\"><value>";
    RouteText::appendXml(out, value);
    out += "</value></Data>";
}

void KmlRouteWriter::point(std::string& out, const Point& point)
{
    out += "<Placemark><TimeStamp><when>";
    text_.appendIsoTime(out, point.unixUs);
    out += "</when></TimeStamp>";
    appendStyleUrl(out, point.colour);
    out += "<ExtendedData>";
    appendData(out, "item", point.item);
    appendData(out, "value", point.value);
    out += "</ExtendedData><Point><coordinates>";
    appendCoordinates(out, point.position);
    out += "</coordinates></Point></Placemark>\n";
}

void KmlRouteWriter::segment(std::string& out, const Segment& segment)
{
    out += "<Placemark><TimeSpan><begin>";
    // The time span runs from the first position to the last, so the segment must not be empty and
    // should be in time order.
    text_.appendIsoTime(out, segment.positions.front().unixUs);
    out += "</begin><end>";
    text_.appendIsoTime(out, segment.positions.back().unixUs);
    out += "</end></TimeSpan>";
    appendStyleUrl(out, segment.colour);
    out += "<LineString><coordinates>";
    for (std::size_t at = 0; at < segment.positions.size(); ++at) {
        // KML separates positions by white space and the parts of one by commas, so two positions
        // read like "11.5,48.1 11.6,48.2".
        if (at > 0)
            out += ' ';
        appendCoordinates(out, segment.positions[at].position);
    }
    out += "</coordinates></LineString></Placemark>\n";
}

void KmlRouteWriter::end(std::string& out)
{
    out += "</Document>\n</kml>\n";
}
