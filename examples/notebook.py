"""A notebook's first steps with tovira's Python module: read a year file,
analyse it with the QDD table, and plot one month of one element: its quiet
level among the month's days, and each hour's signed deviation from it.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/notebook.py [--out PICTURE]

or, with the module installed into a virtual environment from the checkout
(python3 -m venv --system-site-packages ENV; ENV/bin/python -m pip install
--no-build-isolation .), ENV/bin/python examples/notebook.py.

The figures are the ones tovira's reports hold; tovira's warnings for the
file come through Python's warnings (tovira.Warning), and stay in
analysis.warnings. Without matplotlib it prints the figures and draws
nothing.
"""

import argparse
import pathlib

import numpy as np

import tovira

HERE = pathlib.Path(__file__).parent


def arguments():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--wdc", default=HERE / "wdc" / "gef2005.wdc", help="a WDC year file")
    p.add_argument("--qdd", default=HERE / "qdd.txt", help="the QDD file")
    p.add_argument("--element", default="H")
    p.add_argument("--month", type=int, default=3)
    p.add_argument("--out", default="notebook.png", help="the picture to write")
    return p.parse_args()


def plot(year, analysis, element, month, out):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    e = analysis[element]
    level, signed = e.quiet_level[month - 1], e.signed_deviations(month)
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(8, 7), constrained_layout=True)
    hours = np.arange(24)
    for day in signed + level:  # each day's hours: the deviations put back on the level
        top.plot(hours, day, color="0.8", linewidth=0.8)
    top.plot(hours, level, color="C0", linewidth=2.5, label="quiet level (mean of the Q-days)")
    unit = tovira.UNITS[element]
    top.set(xlabel="hour (UTC)", ylabel=f"{element} ({unit})", xlim=(0, 23),
            title=f"{year.station} {year.year}, {element}, month {month}: the days and the quiet level")
    top.legend(loc="lower left")
    bound = np.nanmax(np.abs(signed))
    image = bottom.imshow(signed, aspect="auto", cmap="RdBu_r", vmin=-bound, vmax=bound,
                          extent=(-0.5, 23.5, signed.shape[0] + 0.5, 0.5))
    bottom.set(xlabel="hour (UTC)", ylabel="day of the month",
               title="value minus quiet level")
    fig.colorbar(image, ax=bottom, label=f"{element} deviation ({unit})")
    fig.savefig(out, dpi=80)
    print(f"wrote {out}")


def main():
    args = arguments()
    year = tovira.read_wdc(args.wdc)
    analysis = tovira.analyse(year, tovira.read_qdd(args.qdd))
    months = analysis[args.element].months
    print(year, "elements", analysis.elements)
    print(f"{args.element} month {args.month}: sum of delta {months['sum_of_delta'][args.month - 1]:.2f}, "
          f"Q average {months['q_average'][args.month - 1]:.2f}")
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("matplotlib is not installed: no picture")
        return
    plot(year, analysis, args.element, args.month, args.out)


if __name__ == "__main__":
    main()
