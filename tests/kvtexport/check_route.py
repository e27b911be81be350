#!/usr/bin/env python3
"""Reads route files that kvtexport wrote (by their extension: .geojson, .kml, .gpx) with
Python's own parsers and checks the structure each format requires. Exit code 0 when all hold;
otherwise each failure is printed and the exit code is 1."""

import json
import re
import sys
import xml.etree.ElementTree as ET

ISO_MS = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
RGB = re.compile(r"^#[0-9a-f]{6}$")
KML = "{http://www.opengis.net/kml/2.2}"
GPX = "{http://www.topografix.com/GPX/1/1}"
KVT = "{urn:x-ostrel:kvt:gpx:1}"

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def position_ok(position):
    return (len(position) in (2, 3) and all(isinstance(n, (int, float)) for n in position)
            and -180 <= position[0] <= 180 and -90 <= position[1] <= 90)


def check_geojson(path):
    with open(path, encoding="utf-8") as file:
        collection = json.load(file)
    expect(collection.get("type") == "FeatureCollection", f"{path}: not a FeatureCollection")
    kinds = set()
    previous_line = None
    for feature in collection["features"]:
        geometry, properties = feature["geometry"], feature["properties"]
        kinds.add(geometry["type"])
        expect(feature["type"] == "Feature", f"{path}: {feature['type']} in features")
        colour = properties["colour"]
        expect(colour is None or RGB.match(colour), f"{path}: colour {colour!r}")
        if geometry["type"] == "Point":
            expect(position_ok(geometry["coordinates"]), f"{path}: point at {geometry['coordinates']}")
            expect(ISO_MS.match(properties["time"]), f"{path}: time {properties['time']!r}")
            expect(isinstance(properties["item"], str) and isinstance(properties["value"], str),
                   f"{path}: item and value are texts")
            continue
        expect(geometry["type"] == "LineString", f"{path}: geometry {geometry['type']}")
        line = geometry["coordinates"]
        expect(len(line) >= 2, f"{path}: a LineString of {len(line)} positions")
        expect(all(position_ok(p) for p in line), f"{path}: positions of a LineString")
        expect(ISO_MS.match(properties["from"]) and ISO_MS.match(properties["to"])
               and properties["from"] <= properties["to"], f"{path}: from/to {properties}")
        # Pieces cut at a colour change meet at the same position.
        if previous_line and previous_line["properties"]["to"] == properties["from"]:
            expect(previous_line["geometry"]["coordinates"][-1] == line[0], f"{path}: pieces do not meet")
            expect(previous_line["properties"]["colour"] != colour, f"{path}: a cut without a colour change")
        previous_line = feature
    expect(kinds == {"Point", "LineString"}, f"{path}: geometries {kinds}")


def kml_coordinates(text):
    return [[float(n) for n in tuple_.split(",")] for tuple_ in text.split()]


def check_kml(path):
    root = ET.parse(path).getroot()
    expect(root.tag == KML + "kml", f"{path}: root {root.tag}")
    document = root.find(KML + "Document")
    children = list(document)
    styles = {style.get("id") for style in document.findall(KML + "Style")}
    placemark_seen = False
    for child in children:
        if child.tag == KML + "Style":
            expect(not placemark_seen, f"{path}: a Style after a Placemark")
            for kind in ("LineStyle", "IconStyle"):
                colour = child.findtext(f"{KML}{kind}/{KML}color")
                expect(colour and re.match(r"^[0-9a-f]{8}$", colour), f"{path}: {kind} colour {colour!r}")
            continue
        expect(child.tag == KML + "Placemark", f"{path}: {child.tag} in Document")
        placemark_seen = True
        url = child.findtext(KML + "styleUrl")
        expect(url is None or url[1:] in styles, f"{path}: styleUrl {url} without its Style")
        point = child.find(KML + "Point")
        if point is not None:
            expect(ISO_MS.match(child.findtext(f"{KML}TimeStamp/{KML}when") or ""), f"{path}: TimeStamp")
            names = [data.get("name") for data in child.findall(f"{KML}ExtendedData/{KML}Data")]
            expect(names == ["item", "value"], f"{path}: ExtendedData {names}")
            expect(all(position_ok(p) for p in kml_coordinates(point.findtext(KML + "coordinates"))),
                   f"{path}: Point coordinates")
            continue
        line = kml_coordinates(child.findtext(f"{KML}LineString/{KML}coordinates"))
        expect(len(line) >= 2 and all(position_ok(p) for p in line), f"{path}: LineString {line}")
        expect(ISO_MS.match(child.findtext(f"{KML}TimeSpan/{KML}begin") or ""), f"{path}: TimeSpan")
    expect(placemark_seen, f"{path}: no Placemark")


def check_gpx(path):
    root = ET.parse(path).getroot()
    expect(root.tag == GPX + "gpx" and root.get("version") == "1.1", f"{path}: root {root.tag}")
    tracks = root.findall(GPX + "trk")
    expect(len(tracks) == 1, f"{path}: {len(tracks)} tracks")
    segments = tracks[0].findall(GPX + "trkseg")
    expect(len(segments) >= 1, f"{path}: no trkseg")
    order = [GPX + "ele", GPX + "time", GPX + "extensions"]
    for point in (p for segment in segments for p in segment):
        expect(point.tag == GPX + "trkpt", f"{path}: {point.tag} in trkseg")
        expect(position_ok([float(point.get("lon")), float(point.get("lat"))]), f"{path}: trkpt position")
        tags = [child.tag for child in point]
        expect(tags == sorted(tags, key=order.index), f"{path}: trkpt children {tags}")
        for value in point.iterfind(f"{GPX}extensions/{KVT}value"):
            expect(value.get("item"), f"{path}: kvt:value without its item")


CHECKS = {"geojson": check_geojson, "kml": check_kml, "gpx": check_gpx}

for path in sys.argv[1:]:
    try:
        CHECKS[path.rsplit(".", 1)[-1]](path)
    except Exception as error:  # a file the parser refuses, or a member missing
        failures.append(f"{path}: {type(error).__name__}: {error}")
for failure in failures:
    print(failure)
sys.exit(1 if failures or not sys.argv[1:] else 0)
