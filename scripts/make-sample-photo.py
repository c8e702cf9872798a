#!/usr/bin/python3
# Draws docs/lake.jpg, the photo-like picture of the README's screenshot: a lake under
# mountains from fractal noise, with clouds, a mirrored shore, grain and a vignette.
# Needs python3-numpy and ImageMagick: scripts/make-sample-photo.py OUT.ppm && convert OUT.ppm -quality 88 docs/lake.jpg
import numpy as np, sys
W, H = 1800, 1200
rng = np.random.default_rng(7)

def noise(w, h, octaves, base, persistence=0.5, seed=0):
    r = np.random.default_rng(seed)
    out = np.zeros((h, w))
    amp, total = 1.0, 0.0
    for o in range(octaves):
        cells = base * 2 ** o
        gh, gw = int(h / w * cells) + 2, cells + 2
        g = r.random((gh, gw))
        ys = np.linspace(0, gh - 1.001, h); xs = np.linspace(0, gw - 1.001, w)
        y0 = ys.astype(int); x0 = xs.astype(int)
        fy = (ys - y0)[:, None]; fx = (xs - x0)[None, :]
        fy = fy * fy * (3 - 2 * fy); fx = fx * fx * (3 - 2 * fx)
        a = g[y0][:, x0]; b = g[y0][:, x0 + 1]; c = g[y0 + 1][:, x0]; d = g[y0 + 1][:, x0 + 1]
        out += amp * (a * (1 - fx) * (1 - fy) + b * fx * (1 - fy) + c * (1 - fx) * fy + d * fx * fy)
        total += amp; amp *= persistence
    return out / total

def ridge(w, octaves, base, seed):
    r = np.random.default_rng(seed)
    out = np.zeros(w); amp = 1.0; total = 0
    for o in range(octaves):
        n = base * 2 ** o + 2
        g = r.random(n)
        xs = np.linspace(0, n - 1.001, w); x0 = xs.astype(int); f = xs - x0
        f = f * f * (3 - 2 * f)
        out += amp * (g[x0] * (1 - f) + g[x0 + 1] * f); total += amp; amp *= 0.55
    return out / total

img = np.zeros((H, W, 3))
yy = np.arange(H)[:, None] / H
horizon = int(H * 0.58)
# Sky: deep blue at the top to a warm haze at the horizon.
top = np.array([52, 96, 158]); low = np.array([214, 200, 178])
t = np.clip(yy / 0.58, 0, 1) ** 1.4
sky = top * (1 - t[..., None]) + low * t[..., None]
img[:] = sky
# Clouds.
cl = noise(W, H, 6, 4, 0.55, seed=3)
cl = np.clip((cl - 0.52) * 3.2, 0, 1) * np.clip(1.2 - yy / 0.5, 0, 1)
img = img * (1 - cl[..., None] * 0.85) + np.array([245, 242, 236]) * cl[..., None] * 0.85
xs = np.arange(W)
def mountain(level, height, seed, colour, haze, snow=False):
    global img
    r = ridge(W, 7, 3, seed)
    top = (horizon - height * r - level).astype(int)
    mask = yy * H >= top[None, :]
    mask &= (np.arange(H)[:, None] < horizon)
    tex = noise(W, H, 6, 20, 0.6, seed=seed + 10)
    rs = np.convolve(r, np.ones(61) / 61, mode="same")
    slope = np.gradient(rs)[None, :] * W * 0.05
    shade = colour[None, None, :] * (0.7 + 0.5 * tex[..., None] + np.clip(slope, -0.25, 0.25)[..., None])
    if snow:
        depth = (np.arange(H)[:, None] - top[None, :]) / max(height, 1)
        sn = np.clip((0.18 - depth) * 8 + (tex - 0.5) * 2, 0, 1) * np.clip((r[None, :] - 0.5) * 5, 0, 1)
        shade = shade * (1 - sn[..., None]) + np.array([236, 238, 242]) * sn[..., None]
    shade = shade * (1 - haze) + low * haze
    img = np.where(mask[..., None], shade, img)
mountain(40, 300, 11, np.array([78, 86, 108]), 0.3, snow=True)
mountain(0, 170, 12, np.array([60, 78, 84]), 0.25)
# Forested shore.
r = ridge(W, 8, 10, 21)
shore_top = (horizon - 18 - 50 * r).astype(int)
forest = noise(W, H, 6, 60, 0.6, seed=22)
fmask = (np.arange(H)[:, None] >= shore_top[None, :]) & (np.arange(H)[:, None] < horizon)
fcol = np.array([34, 62, 38])[None, None, :] * (0.6 + 0.8 * forest[..., None])
img = np.where(fmask[..., None], fcol, img)
# Lake: the scene above mirrored, darker, with ripples.
lake = np.arange(horizon, H)
ripple = noise(W, H, 4, 6, 0.5, seed=31)
for y in lake:
    d = y - horizon
    src = horizon - 1 - d - int(6 * (ripple[y, :].mean() - 0.5))
    src = max(src, 0)
    shift = (np.sin(xs / (6 + d * 0.05) + d * 0.9) * (1 + d * 0.02)).astype(int)
    row = img[src, np.clip(xs + shift, 0, W - 1)]
    k = 0.72 - 0.25 * d / (H - horizon)
    img[y] = row * k + np.array([30, 60, 80]) * (1 - k)
# Foreground grass at the bottom left.
g = noise(W, H, 6, 40, 0.65, seed=41)
gt = (H - 90 - 140 * ridge(W, 6, 4, 42) * np.clip(1 - xs / (W * 0.55), 0, 1)).astype(int)
gmask = np.arange(H)[:, None] >= gt[None, :]
gcol = np.array([78, 98, 44])[None, None, :] * (0.5 + 0.9 * g[..., None])
img = np.where(gmask[..., None], gcol, img)
# Vignette and grain.
vx = (xs / W - 0.5)[None, :]; vy = (np.arange(H) / H - 0.5)[:, None]
img *= (1 - 0.35 * (vx * vx + vy * vy))[..., None]
img += rng.normal(0, 3.0, img.shape)
img = np.clip(img, 0, 255).astype(np.uint8)
with open(sys.argv[1], 'wb') as f:
    f.write(b'P6 %d %d 255\n' % (W, H)); f.write(img.tobytes())
