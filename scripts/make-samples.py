#!/usr/bin/env python3
"""Writes the demo report files of samples/: CHC-like loop-closure and
network-adjustment pages. Deterministic: the same files on every run."""

import os
import random
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "samples")

STYLE = """body { font-family: Arial, Helvetica, sans-serif; font-size: 12px; color: #222; }
h1 { font-size: 18px; color: #1f4e79; }
h2 { font-size: 14px; color: #1f4e79; margin-top: 18px; }
table.tableinfo_show { border-collapse: collapse; margin: 6px 0 14px 0; }
table.tableinfo_show td, table.tableinfo_show th { border: 1px solid #9bb7d4; padding: 2px 6px; }
table.tableinfo_show th { background: #dce6f1; }
caption.smalltable { text-align: left; font-weight: bold; padding: 2px 0; }
"""


def write(path, text, encoding="utf-8"):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding=encoding, newline="\r\n") as out:
        out.write(text)


def fmt(value, decimals=3):
    return f"{value:.{decimals}f}"


def page_head(title, charset):
    return (
        '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">\n'
        "<html>\n<head>\n"
        f'<meta http-equiv="Content-Type" content="text/html; charset={charset}">\n'
        f"<title>{title}</title>\n"
        "<style type=\"text/css\">\n" + STYLE + "</style>\n"
        "</head>\n<body>\n"
    )


def project_block(rows):
    lines = ['<table class="tableinfo_show">', '<caption class="smalltable">Project Information</caption>', "<tbody>"]
    for key, value in rows:
        lines.append(f"<tr><td>{key}</td><td>{value}</td></tr>")
    lines += ["</tbody>", "</table>"]
    return "\n".join(lines) + "\n"


# ---- network of points ---------------------------------------------------

def make_network(rng, names, east0, north0, spread, height0):
    points = []
    for name in names:
        east = east0 + rng.uniform(-spread, spread)
        north = north0 + rng.uniform(-spread, spread)
        height = height0 + rng.uniform(-40.0, 120.0)
        points.append({"name": name, "e": east, "n": north, "h": height})
    return points


def distance(a, b):
    return ((a["e"] - b["e"]) ** 2 + (a["n"] - b["n"]) ** 2 + (a["h"] - b["h"]) ** 2) ** 0.5


# ---- loop closure ----------------------------------------------------------

def loops_for(rng, points, count):
    loops = []
    seen = set()
    while len(loops) < count:
        # Triangles only: a longer loop's name would run past the PDF's first
        # column, which is never wrapped.
        size = 3
        members = rng.sample(points, size)
        key = tuple(sorted(p["name"] for p in members))
        if key in seen:
            continue
        seen.add(key)
        length = sum(distance(members[i], members[(i + 1) % size]) for i in range(size))
        fxy = round(rng.uniform(0.001, 0.028), 3)
        fz = round(rng.uniform(-0.045, 0.045), 3)
        # A few misclosures written on an exact tie, as the software prints them.
        if len(loops) % 9 == 4:
            fxy = 0.015
        if len(loops) % 11 == 7:
            fz = -0.025
        ppm = (fxy ** 2 + fz ** 2) ** 0.5 / length * 1e6
        loops.append({"members": members, "length": length, "fxy": fxy, "fz": fz, "ppm": ppm})
    return loops


def loop_tables(rng, loops):
    out = []
    for number, loop in enumerate(loops, start=1):
        members = loop["members"]
        caption = f"C{number}({','.join(p['name'] for p in members)})"
        out.append('<div class="loopitem">')
        out.append('<table class="tableinfo_show" cellspacing="0" cellpadding="0">')
        out.append(f'<caption class="smalltable">{caption}</caption>')
        out.append("<thead><tr><th>Parts</th><th>Length(m)</th><th>Horizontal Misclosure(m)</th>"
                   "<th>Vertical Misclosure(m)</th><th>Relative Misclosure(ppm)</th><th>Status</th></tr></thead>")
        out.append("<tbody>")
        status = "Passed" if loop["ppm"] < 10 else "Warning"
        out.append(f"<tr><td>{len(members)}</td><td>{fmt(loop['length'])}</td><td>{fmt(loop['fxy'])}</td>"
                   f"<td>{fmt(loop['fz'])}</td><td>{fmt(loop['ppm'])}</td><td>{status}</td></tr>")
        out.append('<tr><th>Vector</th><th>dX(m)</th><th>dY(m)</th><th>dZ(m)</th><th>Length(m)</th><th>Session</th></tr>')
        for i, start in enumerate(members):
            end = members[(i + 1) % len(members)]
            d = distance(start, end)
            session = f"S{rng.randint(1, 9):02d}-{rng.randint(100, 365)}"
            out.append(f"<tr><td>{start['name']} - {end['name']}</td><td>{fmt(end['e'] - start['e'])}</td>"
                       f"<td>{fmt(end['n'] - start['n'])}</td><td>{fmt(end['h'] - start['h'])}</td>"
                       f"<td>{fmt(d)}</td><td>{session}</td></tr>")
        out.append("</tbody>")
        out.append("</table>")
        out.append("</div>")
    return "\n".join(out) + "\n"


def loop_summary(loops, tolerance_ppm):
    passed = sum(1 for loop in loops if loop["ppm"] < tolerance_ppm)
    worst = max(loops, key=lambda loop: loop["ppm"])
    rows = [("Loop closure count", len(loops)), ("Passed", passed), ("Failed", len(loops) - passed),
            ("Tolerance (ppm)", fmt(tolerance_ppm, 1)), ("Worst loop (ppm)", fmt(worst["ppm"]))]
    lines = ['<table class="tableinfo_show">', '<caption class="smalltable">Loop Closure Summary</caption>', "<tbody>"]
    for key, value in rows:
        lines.append(f"<tr><td>{key}</td><td>{value}</td></tr>")
    lines += ["</tbody>", "</table>"]
    return "\n".join(lines) + "\n"


def loop_closure_page(rng, project, loops):
    text = page_head("Loop Closure Report", "utf-8")
    text += "<h1>Loop Closure Report</h1>\n"
    text += project_block(project)
    text += "<h2>Loop closure count</h2>\n"
    text += loop_summary(loops, 10.0)
    text += "<h2>Loops</h2>\n"
    text += loop_tables(rng, loops)
    text += "<p class=\"footer\">Generated by CHC Geomatics Office 2, version 2.3.1</p>\n</body>\n</html>\n"
    return text


def frameset_report(stem, project, rng, loops):
    files = f"{stem}_files"
    frameset = (
        '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Frameset//EN">\n'
        "<html>\n<head>\n"
        '<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n'
        "<title>Report</title>\n</head>\n"
        '<frameset cols="220,*" frameborder="1">\n'
        f'  <frame name="contents" src="{files}/Contents.html" scrolling="auto">\n'
        f'  <frame name="main" src="{files}/LoopsItem.html" scrolling="auto">\n'
        "  <noframes><body><p>This report needs a browser that shows frames.</p></body></noframes>\n"
        "</frameset>\n</html>\n"
    )
    contents = page_head("Contents", "utf-8")
    contents += '<h2>Contents</h2>\n<ul>\n'
    contents += '  <li><a href="LoopsItem.html" target="main">Loop Closure</a></li>\n'
    contents += '  <li><a href="LoopsItem.html#summary" target="main">Summary</a></li>\n</ul>\n</body>\n</html>\n'
    write(f"{stem}.html", frameset)
    write(f"{files}/Contents.html", contents)
    write(f"{files}/LoopsItem.html", loop_closure_page(rng, project, loops))


# ---- network adjustment (table 4.4) ---------------------------------------

def coordinate_rows(rng, points, fixed_names):
    rows = []
    for p in points:
        if p["name"] in fixed_names:
            errors = (0.0, 0.0, 0.0)
        else:
            errors = (rng.uniform(0.001, 0.022), rng.uniform(0.001, 0.022), rng.uniform(0.003, 0.045))
        rows.append((p, errors))
    return rows


def table(caption, header, rows):
    lines = ['<table class="tableinfo_show" cellspacing="0">', f"<caption>{caption}</caption>",
             "<tr>" + "".join(f"<th>{h}</th>" for h in header) + "</tr>"]
    for row in rows:
        lines.append("<tr>" + "".join(f"<td>{c}</td>" for c in row) + "</tr>")
    lines.append("</table>")
    return "\n".join(lines) + "\n"


def adjustment_page(rng, project, points, fixed_names, charset):
    rows = coordinate_rows(rng, points, fixed_names)
    text = page_head("Network Adjustment Report", charset)
    text += "<h1>Network Adjustment Report</h1>\n"
    text += project_block(project)
    text += "<h2>1 Adjustment Summary</h2>\n"
    text += table("1.1 Statistics", ["Item", "Value"], [
        ("Number of points", len(points)), ("Number of fixed points", len(fixed_names)),
        ("Number of baselines", len(points) * 3), ("Degrees of freedom", len(points) * 6 - 3),
        ("Reference factor", fmt(rng.uniform(0.8, 1.2), 3)), ("Chi-square test (95%)", "Passed")])
    text += "<h2>4 Adjusted Coordinates</h2>\n"
    text += table("4.1 Control Points", ["Point ID", "East", "North", "Elevation", "Type"],
                  [(p["name"], fmt(p["e"]), fmt(p["n"]), fmt(p["h"]), "Fixed EN+H")
                   for p in points if p["name"] in fixed_names])
    text += table("4.3 Adjusted Geodetic Coordinates",
                  ["Point ID", "Latitude", "Lat Err", "Longitude", "Lon Err", "Height", "Height Err"],
                  [(p["name"], f"N{33 + (p['n'] - 3.6e6) / 111000:.9f}", fmt(e[1]),
                    f"W{7 - (p['e'] - 4.5e5) / 93000:.9f}", fmt(e[0]), fmt(p["h"] + 45.0), fmt(e[2]))
                   for p, e in rows])
    text += "<h2>4.4 Adjusted Grid Coordinates and Height in Local System</h2>\n"
    lines = ['<table class="tableinfo_show" cellspacing="0">',
             "<caption>4.4 Adjusted Grid Coordinates and Height in Local System</caption>",
             "<tr><th>Point ID</th><th>East</th><th>East Err</th><th>North</th><th>North Err</th>"
             "<th>Elevation</th><th>Elevation Err</th><th>Fixed</th></tr>",
             "<tr><td></td><td>(m)</td><td>(m)</td><td>(m)</td><td>(m)</td><td>(m)</td><td>(m)</td><td></td></tr>"]
    for p, e in rows:
        fixed = "EN+H" if p["name"] in fixed_names else ""
        lines.append(f"<tr><td>{p['name']}</td><td>{fmt(p['e'], 4)}</td><td>{fmt(e[0])}</td>"
                     f"<td>{fmt(p['n'], 4)}</td><td>{fmt(e[1])}</td><td>{fmt(p['h'], 4)}</td>"
                     f"<td>{fmt(e[2])}</td><td>{fixed}</td></tr>")
    lines.append("</table>")
    text += "\n".join(lines) + "\n"
    text += table("4.5 Error Ellipses (95%)", ["Point ID", "Semi-major", "Semi-minor", "Azimuth"],
                  [(p["name"], fmt(max(e[0], e[1]) * 2.45), fmt(min(e[0], e[1]) * 2.45),
                    f"{rng.uniform(0, 180):.2f}") for p, e in rows if p["name"] not in fixed_names])
    text += "<p class=\"footer\">Generated by CHC Geomatics Office 2, version 2.3.1</p>\n</body>\n</html>\n"
    return text


# ---- names -------------------------------------------------------------------

LANDMARKS = [
    "Église Saint-Rémy", "Château d'eau Bellevue", "Pylône 63kV n°12", "Borne Côte Verte", "Moulin de l'Étang",
    "Réservoir Aïn Sefra", "Clocher Notre-Dame", "Mât Télécom Crête", "Pont de la Forêt", "Phare du Môle",
    "Cœur de Ville", "Lycée Marie-Curie", "Gare Ferroviaire", "Puits Oued Lâl", "Stade Municipal",
    "Borne Géodésique 7", "Chapelle Sainte-Anaïs", "Repère Nivellement 3", "Carrefour des Pins", "Ferme Baudoin",
]


def main():
    # Loop closure, frameset with its companion folder: about forty loops.
    rng = random.Random(20240611)
    nord_names = [f"NORD{i:02d}" for i in range(1, 19)] + ["Côte 12", "Pylône 7", "Église N",
                                                             "Château", "Repère 3", "Mât Est"]
    nord = make_network(rng, nord_names, 452300.0, 3718400.0, 4200.0, 610.0)
    project = [("Project", "Réseau Nord — Lotissement Al Amal"), ("Operator", "Cabinet Géo-Topo"),
               ("Date", "2024-06-11"), ("Software", "CHC Geomatics Office 2"), ("Coordinate System", "Local Grid")]
    frameset_report("fermeture_reseau_nord", project, rng, loops_for(rng, nord, 40))

    # Loop closure, plain page: fifteen loops.
    rng = random.Random(20240902)
    ouest_names = [f"B{i}" for i in range(101, 113)] + ["Borne Étang", "Pylône HT 4"]
    ouest = make_network(rng, ouest_names, 438900.0, 3702150.0, 1800.0, 420.0)
    project = [("Project", "Parcelle Ouest"), ("Operator", "Cabinet Géo-Topo"), ("Date", "2024-09-02"),
               ("Software", "CHC Geomatics Office 2")]
    write("fermeture_parcelle_ouest.html", loop_closure_page(rng, project, loops_for(rng, ouest, 15)))

    # Table 4.4, UTF-8: thirty points, four of them fixed.
    rng = random.Random(20240612)
    sud_names = [f"S{i:02d}" for i in range(1, 23)] + LANDMARKS[:8]
    sud = make_network(rng, sud_names, 455800.0, 3709900.0, 2500.0, 580.0)
    fixed = {"Église Saint-Rémy", "Château d'eau Bellevue", "S05", "S17"}
    project = [("Project", "Lotissement Sud"), ("Operator", "Cabinet Géo-Topo"), ("Date", "2024-06-12"),
               ("Software", "CHC Geomatics Office 2"), ("Coordinate System", "Local Grid")]
    write("ajustement_lotissement_sud.html", adjustment_page(rng, project, sud, fixed, "utf-8"))

    # Table 4.4, Windows-1252: three hundred points with accented names.
    rng = random.Random(20241015)
    prefixes = ["Borne", "Repère", "Piquet", "Clou", "Bâtiment", "Angle Clôture"]
    region_names = [f"{prefixes[i % len(prefixes)]} {100 + i}" for i in range(280)] + LANDMARKS
    region = make_network(rng, region_names, 462000.0, 3725000.0, 9000.0, 690.0)
    fixed = set(LANDMARKS[::2]) | {region_names[i] for i in range(0, 280, 47)}
    project = [("Project", "Réseau régional — Plaine du Saïs"), ("Operator", "Cabinet Géo-Topo"),
               ("Date", "2024-10-15"), ("Software", "CHC Geomatics Office 2"), ("Coordinate System", "Local Grid")]
    write("ajustement_reseau_regional.html", adjustment_page(rng, project, region, fixed, "windows-1252"),
          encoding="cp1252")
    return 0


if __name__ == "__main__":
    sys.exit(main())
