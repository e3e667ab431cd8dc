#!/usr/bin/env bash
# Side by side with x42's digital peak limiter (x42-dpl, Debian's x42-plugins, true-peak mode on):
# the output stage's limiter alone and x42-dpl over the same 48 kHz signals at one ceiling and
# release, both run offline by handpan-limit (x42-dpl through the framework's LV2 hosting, since
# lv2apply cannot feed its atom port). Prints, for each: the true-peak overshoot (8-times
# oversampled by sox's best resampler with its band widened to 99 %: the default 95 % measures a
# low-passed copy, whose peaks differ from the signal's by up to 0.7 dB on full-band noise; that
# reading is shown too, for noise), THD+N of a 1 kHz sine 6 dB over the ceiling, the level
# change of a sine 3 dB under it, and the latency (where a lone impulse comes out).
#
#   bench/compare-x42-limiter.sh [CEILING_DB] [RELEASE_MS]     (default -3 dB, 90 ms)
#
# Needs sox and x42-plugins (installed when missing); a benchmark only, never part of CI or the
# test command. HANDPAN_BENCH_BUILD chooses the build folder (default build-bench).
set -euo pipefail

ceiling=${1:--3}
release=${2:-90}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HANDPAN_BENCH_BUILD:-$root/build-bench}
x42=http://gareus.org/oss/lv2/dpl#stereo

missing=()
command -v sox > /dev/null || missing+=(sox)
[ -d /usr/lib/lv2/dpl.lv2 ] || missing+=(x42-plugins)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
fi
cmake --build "$build" --target handpan-limit handpan-render handpan-bench-midi > /dev/null
limit="$build/tools/limit/handpan-limit"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The signals, written as float WAV (they go over full scale): sines over and under the ceiling, a
# quarter-rate sine whose samples read 3 dB under its true peak, full-band white noise, a 22 kHz
# sine and 1 and 8 kHz square waves that start at full level from silence (the 8 kHz one, three
# samples up and three down, has a line exactly at half the rate, whose true peak no two meters
# agree on), a lone impulse, and the instrument itself (a dense render with its own limiter off, 6 dB hot).
cat > signals.py << 'PYTHON'
import math, random, struct, sys
ceiling = float(sys.argv[1])
rate, length = 48000, 4 * 48000
def write(name, samples):
    data = b''.join(struct.pack('<ff', v, v) for v in samples)
    header = struct.pack('<4sI4s4sIHHIIHH4sI', b'RIFF', 36 + len(data), b'WAVE', b'fmt ', 16, 3, 2, rate,
                         rate * 8, 8, 32, b'data', len(data))
    open(name + '.wav', 'wb').write(header + data)
def level(db):
    return 10 ** (db / 20)
write('sine6', [level(ceiling + 6) * math.sin(2 * math.pi * 1000 * i / rate) for i in range(length)])
write('sine12', [level(ceiling + 12) * math.sin(2 * math.pi * 1000 * i / rate) for i in range(length)])
write('under', [level(ceiling - 3) * math.sin(2 * math.pi * 1000 * i / rate) for i in range(length)])
write('quarter', [level(ceiling + 9) * math.sin(math.pi / 2 * i + math.pi / 4) for i in range(length)])
random.seed(3)
write('noise', [level(ceiling + 6) * random.uniform(-1, 1) for i in range(length)])
write('impulse', [0.1 if i == 24000 else 0.0 for i in range(48000)])
write('sine22k', [0.0 if i < 24000 else level(ceiling + 9) * math.sin(2 * math.pi * 22000 * i / rate + 0.4)
                  for i in range(length)])
for name, half in (('square1k', 24), ('square8k', 3)):
    write(name, [0.0 if i < 24000 else level(ceiling + 6) * (1 if (i // half) % 2 else -1) for i in range(length)])
PYTHON
python3 signals.py "$ceiling"
"$build/tools/render/handpan-bench-midi" dense.mid 8 > /dev/null
"$build/tools/render/handpan-render" --quiet --bits 32 --tail 0 --user-data "$work" --set limiterOn=off \
  --set output=6 dense.mid handpan.wav

signals=(sine6 sine12 quarter noise sine22k square1k square8k handpan under impulse)
for s in "${signals[@]}"; do
  "$limit" --ceiling "$ceiling" --release "$release" "$s.wav" "ours-$s.wav" > /dev/null
  "$limit" --lv2 "$x42" --param Enable=1 --param "Input Gain=0" --param "Threshold=$ceiling" \
    --param "Release Time=$(awk -v r="$release" 'BEGIN { print r / 1000 }')" --param "True Peak=1" \
    "$s.wav" "x42-$s.wav" > /dev/null
done

cat > analysis.py << 'PYTHON'
import math, struct, subprocess, sys
def read(path):
    raw = subprocess.run(['sox', path, '-t', 'f32', '-c', '2', '-'], capture_output=True, check=True).stdout
    values = struct.unpack('<%df' % (len(raw) // 4), raw)
    return values[0::2]
def thdn(x):
    # Least-squares fit of a 1 kHz sine and DC over two seconds of the steady state; what is left
    # is distortion and noise.
    x = x[48000:144000]
    w = 2 * math.pi * 1000 / 48000
    n = len(x)
    c = [math.cos(w * i) for i in range(n)]
    s = [math.sin(w * i) for i in range(n)]
    mean = sum(x) / n
    a = 2 * sum((v - mean) * ci for v, ci in zip(x, c)) / n
    b = 2 * sum((v - mean) * si for v, si in zip(x, s)) / n
    residual = sum((v - mean - a * ci - b * si) ** 2 for v, ci, si in zip(x, c, s)) / n
    return 10 * math.log10(max(residual, 1e-30) / ((a * a + b * b) / 2))
def rmsdb(x):
    return 10 * math.log10(sum(v * v for v in x) / len(x))
for who in ('ours', 'x42'):
    impulse = read(who + '-impulse.wav')
    latency = max(range(len(impulse)), key=lambda i: abs(impulse[i])) - 24000
    change = rmsdb(read(who + '-under.wav')[48000:144000]) - rmsdb(read('under.wav')[48000:144000])
    print(who, '%.1f' % thdn(read(who + '-sine6.wav')), latency, '%.4f' % change)
PYTHON
python3 analysis.py > analysis.txt

# The last 50 ms are left out: there the file's end cuts the signal off and the resampler rings.
truepeak() {
  sox "$1" -n rate -v -b "${2:-99}" 384k trim 0 -0.05 stats 2>&1 | awk '/^Pk lev dB/ { print ($4 > $5 ? $4 : $5) }'
}
over() { awk -v a="$1" -v c="$ceiling" 'BEGIN { printf "%+.2f dB", a - c }'; }

printf '\nCeiling %s dBTP, release %s ms, 48 kHz; true peaks 8-times oversampled, 99 %% band.\n\n' "$ceiling" "$release"
printf '| | handpan-limit | x42-dpl (true peak on) |\n| --- | ---: | ---: |\n'
for s in sine6 sine12 quarter noise sine22k square1k square8k handpan; do
  printf '| true-peak overshoot, %s | %s | %s |\n' "$s" "$(over "$(truepeak "ours-$s.wav")")" \
    "$(over "$(truepeak "x42-$s.wav")")"
done
printf '| true-peak overshoot, noise, 95 %% band | %s | %s |\n' "$(over "$(truepeak ours-noise.wav 95)")" \
  "$(over "$(truepeak x42-noise.wav 95)")"
read -r _ ours_thd ours_latency ours_change < <(grep '^ours' analysis.txt)
read -r _ x42_thd x42_latency x42_change < <(grep '^x42' analysis.txt)
printf '| THD+N, 1 kHz sine 6 dB over the ceiling | %s dB | %s dB |\n' "$ours_thd" "$x42_thd"
printf '| level change of a 1 kHz sine 3 dB under the ceiling | %s dB | %s dB |\n' "$ours_change" "$x42_change"
printf '| latency | %s samples (%s ms) | %s samples (%s ms) |\n' \
  "$ours_latency" "$(awk -v l="$ours_latency" 'BEGIN { printf "%.2f", l / 48 }')" \
  "$x42_latency" "$(awk -v l="$x42_latency" 'BEGIN { printf "%.2f", l / 48 }')"
