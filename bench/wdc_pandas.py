"""What a user would write instead of tovira-wdc: every IAGA-2002 minute file
read with pandas (read_csv on white space), 88888 and 99999 dropped, and the
90 % rule applied with resample('1h'). Prints the number of hourly means."""
import sys

import numpy as np
import pandas as pd


def read(path):
    with open(path) as f:
        for skip, line in enumerate(f):
            if line.startswith("DATE"):
                heads = line.split()[3:-1]
                break
    frame = pd.read_csv(path, sep=r"\s+", skiprows=skip + 1, header=None,
                        names=["date", "time", "doy"] + heads)
    frame.index = pd.to_datetime(frame["date"] + " " + frame["time"],
                                 format="%Y-%m-%d %H:%M:%S.%f")
    return frame[heads]


def main(paths):
    data = pd.concat([read(p) for p in sorted(paths)])
    data = data.mask(data >= 88888, np.nan)
    hours = data.resample("1h")
    means = hours.mean().where(hours.count() >= 54)
    print(int(means.notna().sum().sum()))


if __name__ == "__main__":
    main(sys.argv[1:])
