#!/usr/bin/python3
"""Measures a tracker module the way a mastering engineer would look at it.

Usage: tools/measure_song.py [--solo] [--scenes] [--spectrogram PNG] MODULE [MODULE ...]
       tools/measure_song.py --show WAV [MODULE]

Every module is rendered by libopenmpt (openmpt123). For the stereo render at
44,100 Hz with libopenmpt's 8-tap filter it prints: integrated loudness and short-term loudness range (EBU R128 / Tech 3342,
K-weighting applied in the frequency domain), sample peak, L/R correlation, side
against mid, the share of energy below 100 Hz and above 10 kHz, the frequency
under which 95 % of the energy lies, and the tracker effects the patterns use; then the highest
peak over the settings the show's player uses: no interpolation (Sound Blaster)
or linear (GUS), the device rates 44,100, 22,050 and 18,939 Hz, stereo and mono.

--solo   also renders each of an XM's channels alone (the other channels keep only
         their effect column, so the tempo stays) and gives each one's loudness,
         peak and 95 % frequency.
--scenes gives the loudness of each of the show's twelve scenes (the show's scene
         table in seconds) and of the last second before the show ends.
--spectrogram PNG writes a spectrogram of the 44,100 Hz render with sox.
--show WAV measures the show's own audio (a capture's audio.wav, 16-bit, whose
         first sample is show time 0) against the show: loudness, peak,
         true peak and clipped samples, L/R correlation, the percussive share of the power
         (harmonic/percussive median-filter split of 2048-point frames), the
         energy below 120 Hz, the level jump at each flash's white peak, the
         loudness of each scene, the level at the end; with a MODULE also its
         samples' loop lengths. Every module also gets these figures from its
         44,100 Hz render, minus the show's timing.

Needs openmpt123, python3-numpy and, for --spectrogram, sox.
"""
import argparse
import os
import wave
import struct
import subprocess
import sys
import tempfile

import numpy as np

RATES = (44100, 22050, 18939)
UNITS_PER_SECOND = 2.0 * 1193182.0 / 65536.0
SCENE_UNITS = (0, 1250, 1625, 1995, 2365, 2740, 3300, 4050, 4425, 4795, 5160, 5530, 6100)
# The flashes' cues; each rises for 15 units to its white peak.
FLASH_CUES = (3482, 3670, 3857, 5530, 5715, 5900)
FLASH_RISE = 15


def render(path, rate, channels=2, taps=1):
    out = subprocess.run(
        ["openmpt123", "--quiet", "--batch", "--stdout", "--samplerate", str(rate), "--channels",
         str(channels), "--float", "--filter", str(taps), "--", path],
        check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return np.frombuffer(out, dtype="<f4").reshape(-1, channels).astype(np.float64)


def biquad_response(b, a, w):
    z = np.exp(-1j * w)
    return (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)


def k_weighted(x, rate):
    """The two K-weighting stages of BS.1770 for any rate, applied through an FFT."""
    k = np.tan(np.pi * 1681.974450955533 / rate)
    q = 0.7071752369554196
    vh = 10 ** (3.999843853973347 / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf_b = [(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    shelf_a = [1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    k = np.tan(np.pi * 38.13547087602444 / rate)
    q = 0.5003270373238773
    a0 = 1 + k / q + k * k
    high_b = [1.0, -2.0, 1.0]
    high_a = [1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    n = 1 << int(np.ceil(np.log2(len(x) + rate)))
    w = 2 * np.pi * np.fft.rfftfreq(n) 
    h = biquad_response(shelf_b, shelf_a, w) * biquad_response(high_b, high_a, w)
    spectrum = np.fft.rfft(x, n=n, axis=0)
    return np.fft.irfft(spectrum * h[:, None], n=n, axis=0)[: len(x)]


def block_powers(kx, rate, length, hop):
    """Mean square of the K-weighted signal, summed over channels, per block."""
    energy = np.concatenate([[0.0], np.cumsum((kx * kx).sum(axis=1))])
    size, step = int(round(length * rate)), int(round(hop * rate))
    starts = np.arange(0, max(1, len(kx) - size + 1), step)
    return (energy[starts + size] - energy[starts]) / size, starts


def lufs(power):
    return -0.691 + 10 * np.log10(np.maximum(power, 1e-20))


def integrated(kx, rate):
    if len(kx) < int(round(0.4 * rate)):
        return -np.inf
    p, _ = block_powers(kx, rate, 0.4, 0.1)
    p = p[lufs(p) > -70]
    if len(p) == 0:
        return -np.inf
    p = p[lufs(p) > lufs(p.mean()) - 10]
    return lufs(p.mean()) if len(p) else -np.inf


def loudness_range(kx, rate):
    p, _ = block_powers(kx, rate, 3.0, 0.1)
    p = p[lufs(p) > -70]
    if len(p) == 0:
        return 0.0
    levels = lufs(p[lufs(p) > lufs(p.mean()) - 20])
    return float(np.percentile(levels, 95) - np.percentile(levels, 10))


def db(x):
    return 20 * np.log10(max(x, 1e-12))


def spectrum_shares(x, rate):
    power = (np.abs(np.fft.rfft(x, axis=0)) ** 2).sum(axis=1)
    f = np.fft.rfftfreq(len(x), 1.0 / rate)
    total = power.sum()
    cumulative = np.cumsum(power) / total
    return (power[f < 100].sum() / total, power[f > 10000].sum() / total,
            float(f[np.searchsorted(cumulative, 0.95)]))


def stereo_figures(x):
    left, right = x[:, 0], x[:, 1]
    correlation = (left * right).sum() / np.sqrt((left * left).sum() * (right * right).sum())
    mid, side = (left + right) / 2, (left - right) / 2
    return correlation, 10 * np.log10(max((side * side).sum(), 1e-20) / (mid * mid).sum())


XM_EFFECTS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def xm_patterns(data):
    """Yields (pattern, row, channel, note, instrument, volume, effect, param)."""
    header = struct.unpack_from("<I", data, 60)[0]
    channels, patterns = struct.unpack_from("<HH", data, 68)
    at = 60 + header
    for p in range(patterns):
        length, _, rows, packed = struct.unpack_from("<IBHH", data, at)
        pos, end = at + length, at + length + packed
        cell = 0
        while pos < end:
            first = data[pos]
            fields = [0] * 5
            if first & 0x80:
                pos += 1
                for i in range(5):
                    if first & (1 << i):
                        fields[i] = data[pos]
                        pos += 1
            else:
                fields = list(data[pos:pos + 5])
                pos += 5
            yield (p, cell // channels, cell % channels, *fields)
            cell += 1
        at = end


def mod_effects(data):
    """The effects of a four-channel ProTracker module ("M.K.")."""
    if data[1080:1084] not in (b"M.K.", b"M!K!", b"4CHN"):
        return "?"
    patterns = max(data[952:952 + data[950]]) + 1
    used = set()
    for at in range(1084, 1084 + patterns * 1024, 4):
        effect, param = data[at + 2] & 0x0F, data[at + 3]
        if effect or param:
            used.add(XM_EFFECTS[effect] if effect != 0x0E else "E%X" % (param >> 4))
    return " ".join(sorted(used))


def effects_used(path):
    data = open(path, "rb").read()
    if data[:17] != b"Extended Module: ":
        return mod_effects(data)
    used = set()
    for _, _, _, _, _, volume, effect, param in xm_patterns(data):
        if effect or param:
            used.add(XM_EFFECTS[effect] if effect != 0x0E else "E%X" % (param >> 4))
        if volume >= 0x60:
            used.add("v" + "-+DUSVPLRM"[(volume >> 4) - 6])
    return " ".join(sorted(used))


def solo_copy(path, keep, out):
    """The XM with only channel `keep` sounding: other cells lose note, instrument and volume."""
    data = open(path, "rb").read()
    header = struct.unpack_from("<I", data, 60)[0]
    channels, patterns = struct.unpack_from("<HH", data, 68)
    result = bytearray(data[: 60 + header])
    cells = {}
    for p, row, ch, *fields in xm_patterns(data):
        cells.setdefault(p, []).append((ch, fields))
    at = 60 + header
    for p in range(patterns):
        length, kind, rows, packed = struct.unpack_from("<IBHH", data, at)
        body = bytearray()
        for ch, (note, ins, vol, fx, param) in cells.get(p, []):
            if ch != keep:
                note = ins = vol = 0
            flags = 0x80 | (note and 1) | (ins and 2) | (vol and 4) | (fx and 8) | (param and 16)
            body.append(flags)
            body.extend(v for v in (note, ins, vol, fx, param) if v)
        result += struct.pack("<IBHH", length, kind, rows, len(body)) + data[at + 9: at + length] + body
        at += length + packed
    result += data[at:]
    with open(out, "wb") as f:
        f.write(result)


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SystemExit(f"{path}: only 16-bit WAV files")
        rate, channels = w.getframerate(), w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, channels)
    return data.astype(np.float64) / 32768.0, rate, int((np.abs(data.astype(np.int32)) >= 32767).sum())


def median_filter(a, size, axis):
    """Running median of odd `size` along `axis` of a 2-D array, edges repeated."""
    half = size // 2
    a = np.moveaxis(a, axis, 0)
    padded = np.concatenate([np.repeat(a[:1], half, axis=0), a, np.repeat(a[-1:], half, axis=0)])
    out = np.empty_like(a)
    chunk = max(1, 4_000_000 // (size * a.shape[1]))
    for at in range(0, len(a), chunk):
        window = np.lib.stride_tricks.sliding_window_view(padded[at:at + chunk + 2 * half], size, axis=0)
        out[at:at + chunk] = np.median(window, axis=-1)
    return np.moveaxis(out, 0, axis)


def hpss_masks(mono, n=2048, hop=512, kernel=17):
    """The power spectrogram of 2048-point frames and the percussive soft
    mask of a harmonic/percussive median-filter split: medians across time
    keep what is steady (harmonic), medians across frequency what is short
    (percussive), and each bin goes to the percussive part by P^2 / (H^2 + P^2)."""
    frames = 1 + (len(mono) - n) // hop
    index = np.arange(n)[None, :] + hop * np.arange(frames)[:, None]
    spectrum = np.abs(np.fft.rfft(mono[index] * np.hanning(n), axis=1)) ** 2
    harmonic = median_filter(np.sqrt(spectrum), kernel, 0)
    percussive = median_filter(np.sqrt(spectrum), kernel, 1)
    mask = percussive ** 2 / np.maximum(harmonic ** 2 + percussive ** 2, 1e-30)
    return spectrum, mask


def percussive_share(spectrum, mask):
    """The power of the percussive part as the split resynthesises it (the
    mask applied to the spectrum, so squared on its power) over the power of
    the whole: the common soft-mask split, which gives 3.8 % for the song
    before the third take, 10.4 % for powermanga's menu module and 23.9 %
    for tecnoballz.mod (libopenmpt, 44,100 Hz, 8-tap filter)."""
    return float((mask * mask * spectrum).sum() / spectrum.sum())


def weighted_percussive_share(spectrum, mask):
    """Each bin's power split in the ratio of the mask itself: about twice the
    figure above, the scale this tool used before."""
    return float((mask * spectrum).sum() / spectrum.sum())


def power_db(x):
    return 10 * np.log10(max(float((x * x).mean()), 1e-20))


def sample_loops(path):
    """(name, length, loop length) of every looped sample of an XM, in frames."""
    data = open(path, "rb").read()
    header = struct.unpack_from("<I", data, 60)[0]
    patterns, instruments = struct.unpack_from("<HH", data, 70)
    at = 60 + header
    for _ in range(patterns):
        length, _, _, packed = struct.unpack_from("<IBHH", data, at)
        at += length + packed
    loops = []
    for _ in range(instruments):
        size = struct.unpack_from("<I", data, at)[0]
        count = struct.unpack_from("<H", data, at + 27)[0]
        at += size
        total = 0
        for s in range(count):
            length, _, loop, _, _, kind = struct.unpack_from("<IIIBbB", data, at + 40 * s)
            width = 2 if kind & 0x10 else 1
            name = data[at + 40 * s + 18: at + 40 * s + 40].decode("latin-1").strip(" \0")
            if kind & 3 and loop:
                loops.append((name, length // width, loop // width))
            total += length
        at += 40 * count + total
    return loops


def true_peak(x, factor=4, block=1 << 16, margin=256):
    """The peak between the samples: each channel upsampled fourfold (an ideal
    low-pass, by FFT zero-padding over overlapping blocks), as ITU-R BS.1770
    reads a true peak."""
    best = 0.0
    for c in range(x.shape[1]):
        ch = x[:, c]
        for start in range(0, len(ch), block):
            a, b = max(0, start - margin), min(len(ch), start + block + margin)
            seg = ch[a:b]
            spectrum = np.fft.rfft(seg)
            up = np.fft.irfft(spectrum, n=len(seg) * factor) * factor
            inner = up[(start - a) * factor:(min(len(ch), start + block) - a) * factor]
            best = max(best, float(np.abs(inner).max()))
    return best


def show_figures(x, rate, clipped, timed):
    kx = k_weighted(x, rate)
    mono = x.mean(axis=1) if x.shape[1] > 1 else x[:, 0]
    power = np.abs(np.fft.rfft(mono)) ** 2
    f = np.fft.rfftfreq(len(mono), 1.0 / rate)
    print(f"  integrated loudness     {integrated(kx, rate):7.1f} LUFS")
    print(f"  peak                    {db(np.abs(x).max()):7.1f} dBFS, {clipped} samples at full scale")
    print(f"  true peak               {db(true_peak(x)):7.1f} dBTP")
    if x.shape[1] > 1:
        print(f"  L/R correlation         {stereo_figures(x)[0]:7.3f}")
    print(f"  energy below 120 Hz     {100 * power[f < 120].sum() / power.sum():7.1f} %")
    print(f"  energy above 2 kHz      {100 * power[f > 2000].sum() / power.sum():7.1f} %")
    spectrum, mask = hpss_masks(mono)
    print(f"  percussive share        {100 * percussive_share(spectrum, mask):7.1f} %"
          f" (mask-weighted: {100 * weighted_percussive_share(spectrum, mask):.1f} %)")
    if not timed:
        return
    at = lambda seconds: int(round(seconds * rate))
    print("  flash hits: level 150 ms after the white peak against the 2 s before the rise")
    for cue in FLASH_CUES:
        peak, rise = (cue + FLASH_RISE) / UNITS_PER_SECOND, cue / UNITS_PER_SECOND
        jump = power_db(x[at(peak): at(peak + 0.15)]) - power_db(x[at(rise - 2.0): at(rise)])
        print(f"    cue {cue} (peak {peak:6.2f} s)  {jump:+5.1f} dB")
    print("  scenes: loudness (LUFS, gated), mean power (dBFS)")
    levels, loud = [], []
    for s in range(12):
        a, b = at(SCENE_UNITS[s] / UNITS_PER_SECOND), at(SCENE_UNITS[s + 1] / UNITS_PER_SECOND)
        levels.append(power_db(x[a:b]))
        print(f"    scene {s + 1:2d} {a / rate:6.1f}..{b / rate:6.1f} s  {integrated(kx[a:b], rate):6.1f}"
              f"  {levels[-1]:6.1f}")
        loud.append(integrated(kx[a:b], rate))
    verses = 10 * np.log10(np.mean([10 ** (v / 10) for v in levels[1:5]]))
    print(f"    scenes 7 and 12 over scenes 2-5, mean power: {levels[6] - verses:+.1f} dB, {levels[11] - verses:+.1f} dB")
    verses = 10 * np.log10(np.mean([10 ** (v / 10) for v in loud[1:5]]))
    print(f"    scenes 7 and 12 over scenes 2-5, loudness: {loud[6] - verses:+.1f} LU, {loud[11] - verses:+.1f} LU")
    end = SCENE_UNITS[-1] / UNITS_PER_SECOND
    print(f"  166.5..167.0 s          {power_db(x[at(166.5): at(167.0)]):7.1f} dBFS (power),"
          f" peak {db(np.abs(x[at(166.5): at(167.0)]).max()):.1f} dBFS")
    print(f"  at 167.5 s (50 ms)      {power_db(x[at(167.45): at(167.5)]):7.1f} dBFS (power),"
          f" peak {db(np.abs(x[at(167.45): at(167.5)]).max()):.1f} dBFS; the show ends at {end:.2f} s")
    window = at(0.5)
    quiet = [k * 0.5 for k in range(int((end - 0.5) / 0.5)) if np.abs(x[k * window:(k + 1) * window]).max() < 0.01]
    print(f"  half seconds under -40 dBFS peak before the end: {quiet if quiet else 'none'}")


def report(path, args):
    # The figures of a clean render (libopenmpt's own 8-tap filter); the
    # peaks after them over the devices' settings.
    x = render(path, 44100, taps=8)
    rate = 44100
    kx = k_weighted(x, rate)
    low, high, f95 = spectrum_shares(x, rate)
    correlation, side = stereo_figures(x)
    print(f"== {path}: {len(x) / rate:.2f} s")
    print(f"  integrated loudness     {integrated(kx, rate):7.1f} LUFS")
    print(f"  loudness range (3 s)    {loudness_range(kx, rate):7.1f} LU")
    print(f"  peak                    {db(np.abs(x).max()):7.1f} dBFS")
    print(f"  L/R correlation         {correlation:7.3f}")
    print(f"  side vs mid             {side:7.1f} dB")
    print(f"  energy <100 Hz / >10 kHz {100 * low:5.1f} % / {100 * high:.2f} %")
    print(f"  95 % of energy below    {f95:7.0f} Hz")
    print(f"  effects                 {effects_used(path)}")
    worst, where = -200.0, ""
    for r in RATES:
        for channels in (2, 1):
            for taps in (1, 2):
                y = render(path, r, channels, taps)
                if db(np.abs(y).max()) > worst:
                    worst = db(np.abs(y).max())
                    where = f"{r} Hz, {'stereo' if channels == 2 else 'mono'}, {taps} tap{'s' if taps > 1 else ''}," \
                            f" at {np.abs(y).max(axis=1).argmax() / r:.2f} s"
    print(f"  highest peak, all rates {worst:7.1f} dBFS ({where})")
    show_figures(x, rate, 0, False)
    if args.scenes:
        print("  scene loudness (LUFS, gated), peak (dBFS):")
        for s in range(12):
            a = int(SCENE_UNITS[s] / UNITS_PER_SECOND * rate)
            b = int(SCENE_UNITS[s + 1] / UNITS_PER_SECOND * rate)
            print(f"    scene {s + 1:2d} {a / rate:6.1f}..{b / rate:6.1f} s  {integrated(kx[a:b], rate):6.1f}"
                  f"  {db(np.abs(x[a:b]).max()):6.1f}")
        end = int(SCENE_UNITS[-1] / UNITS_PER_SECOND * rate)
        tail = x[end - rate: end]
        print(f"    last second before the show ends: peak {db(np.abs(tail).max()):.1f} dBFS,"
              f" at the end {db(np.abs(x[end - 2205: end]).max()):.1f} dBFS")
    if args.solo and open(path, "rb").read(17) == b"Extended Module: ":
        channels = struct.unpack_from("<H", open(path, "rb").read(), 68)[0]
        print("  channels alone: loudness (LUFS), peak (dBFS), 95 % below (Hz), correlation")
        with tempfile.TemporaryDirectory() as tmp:
            for ch in range(channels):
                copy = os.path.join(tmp, f"solo{ch}.xm")
                solo_copy(path, ch, copy)
                y = render(copy, rate, taps=8)
                if np.abs(y).max() == 0:
                    print(f"    channel {ch + 1}: silent")
                    continue
                _, _, f = spectrum_shares(y, rate)
                c, _ = stereo_figures(y)
                print(f"    channel {ch + 1}: {integrated(k_weighted(y, rate), rate):6.1f}"
                      f"  {db(np.abs(y).max()):6.1f}  {f:6.0f}  {c:6.2f}")
    if args.spectrogram:
        with tempfile.TemporaryDirectory() as tmp:
            raw = os.path.join(tmp, "song.f32")
            x.astype("<f4").tofile(raw)
            subprocess.run(["sox", "-t", "f32", "-r", str(rate), "-c", "2", raw, "-n", "remix", "-",
                            "spectrogram", "-x", "1600", "-y", "513", "-z", "90", "-t",
                            os.path.basename(path), "-o", args.spectrogram], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--solo", action="store_true")
    parser.add_argument("--scenes", action="store_true")
    parser.add_argument("--spectrogram")
    parser.add_argument("--show")
    parser.add_argument("modules", nargs="*")
    args = parser.parse_args()
    if args.show:
        x, rate, clipped = read_wav(args.show)
        print(f"== {args.show}: {len(x) / rate:.2f} s at {rate} Hz")
        show_figures(x, rate, clipped, True)
        for path in args.modules[:1]:
            print(f"  looped samples of {path} (frames, loop):")
            for name, length, loop in sample_loops(path):
                print(f"    {name:12s} {length:6d} {loop:6d}")
        return
    for path in args.modules:
        report(path, args)


if __name__ == "__main__":
    sys.exit(main())
