#!/usr/bin/python3
"""The measurement texts of a sweep of dimension style settings, as python3-ezdxf renders them.

dim_text_sweep.py OUT.dxf

Writes OUT.dxf (R2013): one DIMENSION per case, without its block (so that a reader draws it), in the dimension style
SWEEP, which gives every variable of the text but DIMRND (ezdxf takes a DIMRND of 0 for rounding to whole units);
each case's settings are the dimension's own overrides (its DSTYLE data). The same dimension is rendered by ezdxf in
a second drawing, and standard output gets one line per case:

    HANDLE<TAB>KIND<TAB>SETTINGS<TAB>TEXT

HANDLE the DIMENSION's handle in OUT.dxf, KIND linear, radius, diameter, angular or ordinate, SETTINGS the overrides
(name=value, blank-separated), TEXT the text of ezdxf's block (an MTEXT's text with its codes, UTF-8). The cases are
the settings ezdxf renders: DIMZIN, DIMDSEP, DIMDEC 0 to 8, DIMRND, DIMLFAC, DIMPOST with "<>", DIMAUNIT 0 to 3,
DIMADEC, DIMAZIN. A line "warn<TAB>HANDLE<TAB>SETTINGS" names each dimension whose style asks for what a generated block
does not draw (tolerances, alternate units): its text is not compared.
"""
import sys

import ezdxf

BASE = dict(dimzin=0, dimdsep=46, dimdec=4, dimlunit=2, dimlfac=1.0, dimpost="", dimaunit=0, dimadec=0, dimazin=0,
            dimtol=0, dimlim=0, dimalt=0, dimtxt=0.25, dimasz=0.18, dimgap=0.09)


def cases():
    """(kind, value, overrides): the value is the length, radius, angle in degrees or ordinate measured."""
    out = []
    lin = "linear"
    for zin in (0, 1, 2, 3, 4, 8, 12):
        for value in (0.5, 20.0, 0.004, 12.3456):
            out.append((lin, value, dict(dimzin=zin, dimdec=2)))
    for sep in (46, 44, 32):
        for zin in (0, 12):
            out.append((lin, 0.5, dict(dimdsep=sep, dimzin=zin, dimdec=2)))
            out.append((lin, 20.45678, dict(dimdsep=sep, dimzin=zin, dimdec=3)))
    for dec in range(0, 9):
        for zin in (0, 8):
            out.append((lin, 20.45678, dict(dimdec=dec, dimzin=zin)))
    for rnd in (0.25, 0.3, 1.0, 5.0, 0.01):
        out.append((lin, 20.4567, dict(dimrnd=rnd, dimdec=2)))
    for lfac in (0.5, 2.0, 25.4, 0.001):
        out.append((lin, 20.4567, dict(dimlfac=lfac, dimdec=2)))
    out.append((lin, 20.4567, dict(dimlfac=1.5, dimrnd=1.0, dimdec=0)))
    for post in ("<> mm", "A<>", "pre <> post", '<>"', "%%c<>"):
        out.append((lin, 20.4567, dict(dimpost=post, dimdec=2)))
    out.append((lin, 1234567.891, dict(dimdec=2)))
    out.append((lin, 123456789.5, dict(dimdec=8, dimzin=8)))
    for kind in ("radius", "diameter", "ordinate"):
        out.append((kind, 20.4567, dict()))
        out.append((kind, 20.4567, dict(dimdec=2, dimzin=8, dimdsep=44)))
        out.append((kind, 0.75, dict(dimdec=3, dimzin=12)))
        out.append((kind, 20.4567, dict(dimpost="<> mm", dimdec=1)))
        out.append((kind, 20.4567, dict(dimrnd=0.5, dimdec=2)))
        out.append((kind, 20.4567, dict(dimlfac=3.0, dimdec=1)))
    ang = "angular"
    # Angles whose parts lie clear of halves (ezdxf rounds halves to even and cuts minutes and degrees of degrees,
    # minutes and seconds down): 20 deg 24' 12.3", 0 deg 15' 12.24", 45 deg 7' 24.44".
    for value in (20.4034167, 0.2534, 45.123456):
        for adec in range(0, 5):
            for azin in (0, 1, 2, 3):
                out.append((ang, value, dict(dimaunit=0, dimadec=adec, dimazin=azin)))
            out.append((ang, value, dict(dimaunit=1, dimadec=adec)))
        for adec in (0, 2):
            out.append((ang, value, dict(dimaunit=2, dimadec=adec)))
        for adec in (0, 2, 4):
            out.append((ang, value, dict(dimaunit=3, dimadec=adec)))
    out.append((ang, 20.5, dict(dimdsep=44, dimadec=2)))
    out.append((ang, 20.5, dict(dimpost="<> deg", dimadec=1)))
    out.append((ang, 20.5, dict(dimzin=8, dimdec=3, dimadec=1, dimrnd=5.0, dimlfac=2.0)))
    return out


# Dimensions whose style asks for what a generated block does not draw: tolerances (2), alternate units (1).
UNDRAWN = [("linear", 20.4567, dict(dimtol=1, dimtp=0.1, dimtm=0.1)), ("linear", 20.4567, dict(dimlim=1)),
           ("linear", 20.4567, dict(dimalt=1))]


def add(msp, kind, value, override):
    if kind == "linear":
        return msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(value, 0), dimstyle="SWEEP", override=override)
    if kind == "radius":
        return msp.add_radius_dim(center=(0, 0), radius=value, angle=30, dimstyle="SWEEP", override=override)
    if kind == "diameter":
        return msp.add_diameter_dim(center=(0, 0), radius=value / 2, angle=30, dimstyle="SWEEP", override=override)
    if kind == "ordinate":
        return msp.add_ordinate_x_dim(feature_location=(value, 3), offset=(1, 2), origin=(0, 0), dimstyle="SWEEP",
                                      override=override)
    return msp.add_angular_dim_cra(center=(0, 0), radius=5, start_angle=10, end_angle=10 + value, distance=1,
                                   dimstyle="SWEEP", override=override)


def drawing():
    doc = ezdxf.new("R2013")
    doc.dimstyles.new("SWEEP", dxfattribs=BASE)
    return doc


def settings(override):
    return " ".join(f"{k}={v}" for k, v in override.items())


def main():
    plain, rendered = drawing(), drawing()
    lines = []
    for kind, value, override in cases():
        dim = add(plain.modelspace(), kind, value, dict(override))
        dim.commit()
        shown = add(rendered.modelspace(), kind, value, dict(override))
        shown.render()
        block = rendered.blocks[shown.dimension.dxf.geometry]
        texts = [e.text for e in block if e.dxftype() == "MTEXT"] + [e.dxf.text for e in block if e.dxftype() == "TEXT"]
        lines.append(f"{dim.dimension.dxf.handle}\t{kind}\t{settings(override)}\t{texts[0] if texts else ''}")
    for kind, value, override in UNDRAWN:
        dim = add(plain.modelspace(), kind, value, dict(override))
        dim.commit()
        lines.append(f"warn\t{dim.dimension.dxf.handle}\t{settings(override)}")
    plain.saveas(sys.argv[1])
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
