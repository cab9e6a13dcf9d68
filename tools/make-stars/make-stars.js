#!/usr/bin/env node
'use strict';
// Renders the page's two background pictures, stars-dark.png and stars-white.png: five glossy
// violet four-pointed stars with long curved points in a ring about the centre. Deterministic:
// the same bytes on every run. Usage: node make-stars.js [output folder, default dist/]

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const W = 1600;
const H = 900;
const SS = 2; // supersampling per axis

// Centre, point length, turn, curl and squeeze of each star, in image pixels and radians.
const STARS = [
  { x: 800, y: 205, r: 150, turn: 0.12, curl: 0.55 },
  { x: 1088, y: 372, r: 118, turn: 0.61, curl: -0.5 },
  { x: 986, y: 680, r: 132, turn: -0.34, curl: 0.6 },
  { x: 612, y: 690, r: 112, turn: 0.95, curl: -0.58 },
  { x: 508, y: 388, r: 126, turn: -0.72, curl: 0.5 },
];

// Sharpness of the concave sides: smaller gives longer, thinner points.
const POINT_EXP = 0.42;

// Shape field of one star at a point: 0 at its centre, 1 on its outline, more outside.
function field(star, px, py) {
  const dx = px - star.x;
  const dy = py - star.y;
  const r = Math.hypot(dx, dy) / star.r;
  // The points bend more the farther out they reach.
  const a = star.turn + star.curl * r * r;
  const c = Math.cos(a);
  const s = Math.sin(a);
  const u = Math.abs(dx * c + dy * s) / star.r;
  const v = Math.abs(-dx * s + dy * c) / (star.r * 0.86);
  return u ** POINT_EXP + v ** POINT_EXP;
}

const clamp01 = (x) => (x < 0 ? 0 : x > 1 ? 1 : x);
const mix = (a, b, t) => a + (b - a) * t;
const mix3 = (a, b, t) => [mix(a[0], b[0], t), mix(a[1], b[1], t), mix(a[2], b[2], t)];
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16) / 255);
const smooth = (e0, e1, x) => {
  const t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
};

// Surface of the stars, shared by both pictures: coverage, a bevelled height, a light term, a
// highlight term and the distance from the centre, at full resolution.
function renderSurface() {
  const n = W * H;
  const out = {
    cover: new Float32Array(n),
    depth: new Float32Array(n), // 0 at the outline, 1 at the centre
    light: new Float32Array(n),
    spec: new Float32Array(n),
    core: new Float32Array(n),
  };
  const L = normalize([-0.45, -0.62, 0.64]);
  const half = normalize([L[0], L[1], L[2] + 1]);
  const e = 0.5 / SS;
  const best = new Float32Array(n).fill(-1);
  for (const star of STARS) {
    const reach = star.r * 1.08;
    const x0 = Math.max(0, Math.floor(star.x - reach));
    const x1 = Math.min(W - 1, Math.ceil(star.x + reach));
    const y0 = Math.max(0, Math.floor(star.y - reach));
    const y1 = Math.min(H - 1, Math.ceil(star.y + reach));
    for (let y = y0; y <= y1; y++) {
      for (let x = x0; x <= x1; x++) {
        let cover = 0;
        let depth = 0;
        let light = 0;
        let spec = 0;
        let core = 0;
        for (let sy = 0; sy < SS; sy++) {
          for (let sx = 0; sx < SS; sx++) {
            const px = x + (sx + 0.5) / SS;
            const py = y + (sy + 0.5) / SS;
            const f = field(star, px, py);
            const gx = (field(star, px + e, py) - field(star, px - e, py)) / (2 * e);
            const gy = (field(star, px, py + e) - field(star, px, py - e)) / (2 * e);
            const g = Math.hypot(gx, gy) || 1e-6;
            // Coverage from the distance to the outline, in sub-pixels; the hair-thin tips fade out
            // instead of breaking up into specks.
            const rr = Math.hypot(px - star.x, py - star.y) / star.r;
            const a = clamp01(0.5 + ((1 - f) / g) * SS) * (1 - smooth(0.8, 0.97, rr));
            if (a <= 0) continue;
            const t = clamp01(1 - f);
            // A rounded bevel: steep at the rim, flat at the heart.
            const h = Math.sqrt(t);
            const dh = t > 1e-4 ? 0.5 / Math.sqrt(t) : 50;
            const k = star.r * 0.09;
            const N = normalize([gx * dh * k, gy * dh * k, 1]);
            cover += a;
            depth += a * h;
            light += a * clamp01(dot(N, L));
            spec += a * clamp01(dot(N, half)) ** 28;
            core += a * Math.exp(-((rr / 0.1) ** 2));
          }
        }
        const i = y * W + x;
        const d = depth / (cover || 1);
        if (cover === 0 || d <= best[i]) continue;
        best[i] = d;
        const k = 1 / (SS * SS);
        out.cover[i] = cover * k;
        out.depth[i] = d;
        out.light[i] = light / cover;
        out.spec[i] = spec / cover;
        out.core[i] = core / cover;
      }
    }
  }
  return out;
}

function normalize(v) {
  const l = Math.hypot(v[0], v[1], v[2]);
  return [v[0] / l, v[1] / l, v[2] / l];
}

const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

// Separable box blur, three passes: close to a Gaussian of the given radius.
function blur(src, radius) {
  let a = Float32Array.from(src);
  let b = new Float32Array(a.length);
  const r = Math.max(1, Math.round(radius / 1.73));
  for (let pass = 0; pass < 3; pass++) {
    boxLine(a, b, W, H, 1, W, r);
    boxLine(b, a, H, W, W, 1, r);
  }
  return a;
}

function boxLine(src, dst, len, lines, step, lineStep, r) {
  const norm = 1 / (2 * r + 1);
  for (let l = 0; l < lines; l++) {
    const base = l * lineStep;
    let acc = 0;
    for (let k = -r; k <= r; k++) acc += src[base + Math.min(len - 1, Math.max(0, k)) * step];
    for (let k = 0; k < len; k++) {
      dst[base + k * step] = acc * norm;
      const add = Math.min(len - 1, k + r + 1);
      const sub = Math.max(0, k - r);
      acc += src[base + add * step] - src[base + sub * step];
    }
  }
}

// Soft haze about every star and the ring as a whole, falling to nothing towards the corners.
function haze() {
  const out = new Float32Array(W * H);
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      let v = 0;
      for (const star of STARS) {
        const d2 = ((x - star.x) ** 2 + (y - star.y) ** 2) / (star.r * 1.5) ** 2;
        v += Math.exp(-d2);
      }
      const rc = Math.hypot((x - 800) / 520, (y - 450) / 400);
      v = v * 0.55 + 0.45 * Math.exp(-((rc - 0.62) ** 2) / 0.12);
      out[y * W + x] = v;
    }
  }
  return out;
}

// Small deterministic noise that breaks the banding of smooth gradients.
function makeDither(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296 - 0.5;
  };
}

function toBytes(rgb, seed) {
  const noise = makeDither(seed);
  const bytes = Buffer.alloc(W * H * 3);
  for (let i = 0; i < W * H * 3; i++) {
    const v = rgb[i] * 255;
    // Leave pure black and pure white exact, so that the corners are #000000 and #ffffff.
    const d = v <= 0.5 || v >= 254.5 ? 0 : noise() * 0.9;
    bytes[i] = Math.max(0, Math.min(255, Math.round(v + d)));
  }
  return bytes;
}

function renderDark(surf, glow, hz) {
  const deep = hex('#4a1d86');
  const mid = hex('#8537e6');
  const bright = hex('#a854f4');
  const pink = hex('#ffd9f6');
  const hazeColour = hex('#5b1f9e');
  const bloomColour = hex('#9d4dff');
  const rgb = new Float32Array(W * H * 3);
  for (let i = 0; i < W * H; i++) {
    const t = surf.depth[i];
    let c = t < 0.5 ? mix3(deep, mid, t / 0.5) : mix3(mid, bright, (t - 0.5) / 0.5);
    const lit = 0.6 + 0.7 * surf.light[i];
    c = c.map((v) => v * lit);
    // Glow from within: the heart and the ridges turn pink-white.
    const inner = clamp01(surf.core[i] * 1.1 + smooth(0.8, 1, t) * 0.25);
    c = mix3(c, pink, inner);
    const sp = surf.spec[i];
    c = c.map((v, k) => v + sp * pink[k] * 0.95);
    const a = surf.cover[i];
    const bg = hazeColour.map((v) => v * hz[i] * 0.42);
    for (let k = 0; k < 3; k++) {
      const bloom = glow.near[i] * bloomColour[k] * 0.9 + glow.far[i] * bloomColour[k] * 0.55;
      rgb[i * 3 + k] = clamp01(bg[k] * (1 - a) + c[k] * a + bloom * (1 - a * 0.6));
    }
  }
  return rgb;
}

function renderLight(surf, glow, hz) {
  const deep = hex('#2a0d52');
  const mid = hex('#4c1d95');
  const bright = hex('#7e3ae0');
  const sheen = hex('#e9d8ff');
  const lavender = hex('#b48cf0');
  const rgb = new Float32Array(W * H * 3);
  for (let i = 0; i < W * H; i++) {
    const t = surf.depth[i];
    let c = t < 0.5 ? mix3(deep, mid, t / 0.5) : mix3(mid, bright, (t - 0.5) / 0.5);
    const lit = 0.55 + 0.6 * surf.light[i];
    c = c.map((v) => v * lit);
    c = mix3(c, bright, clamp01(surf.core[i] * 0.8));
    const sp = surf.spec[i];
    c = c.map((v, k) => v + sp * sheen[k] * 0.85);
    const a = surf.cover[i];
    // A soft lavender haze tints the white ground about the stars.
    const tint = clamp01(hz[i] * 0.2 + glow.near[i] * 0.32 + glow.far[i] * 0.3);
    for (let k = 0; k < 3; k++) {
      const bg = mix(1, lavender[k], tint);
      rgb[i * 3 + k] = clamp01(bg * (1 - a) + c[k] * a);
    }
  }
  return rgb;
}

// PNG: 8-bit RGB, no alpha, not interlaced; each row with the filter that suits it best.
function encodePng(bytes) {
  const stride = W * 3;
  const raw = Buffer.alloc((stride + 1) * H);
  const prev = Buffer.alloc(stride);
  const cand = Array.from({ length: 5 }, () => Buffer.alloc(stride));
  for (let y = 0; y < H; y++) {
    const row = bytes.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? bytes.subarray((y - 1) * stride, y * stride) : prev;
    let bestType = 0;
    let bestCost = Infinity;
    for (let type = 0; type < 5; type++) {
      const out = cand[type];
      let cost = 0;
      for (let x = 0; x < stride; x++) {
        const a = x >= 3 ? row[x - 3] : 0;
        const b = up[x];
        const c = x >= 3 ? up[x - 3] : 0;
        let p;
        if (type === 0) p = 0;
        else if (type === 1) p = a;
        else if (type === 2) p = b;
        else if (type === 3) p = (a + b) >> 1;
        else p = paeth(a, b, c);
        const v = (row[x] - p) & 0xff;
        out[x] = v;
        cost += v < 128 ? v : 256 - v;
      }
      if (cost < bestCost) {
        bestCost = cost;
        bestType = type;
      }
    }
    raw[y * (stride + 1)] = bestType;
    cand[bestType].copy(raw, y * (stride + 1) + 1);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(W, 0);
  ihdr.writeUInt32BE(H, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // colour type RGB
  ihdr[10] = 0; // deflate
  ihdr[11] = 0; // adaptive filtering
  ihdr[12] = 0; // not interlaced
  const idat = zlib.deflateSync(raw, { level: 9, memLevel: 9 });
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', idat),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

let crcTable = null;
function crc32(buf) {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function main() {
  const outDir = path.resolve(process.argv[2] || path.join(__dirname, '..', '..', 'dist'));
  const surf = renderSurface();
  const lum = new Float32Array(W * H);
  for (let i = 0; i < W * H; i++) lum[i] = surf.cover[i] * (0.35 + 0.65 * surf.depth[i]);
  const glow = { near: blur(lum, 14), far: blur(lum, 60) };
  const hz = haze();
  fs.writeFileSync(path.join(outDir, 'stars-dark.png'), encodePng(toBytes(renderDark(surf, glow, hz), 1)));
  fs.writeFileSync(path.join(outDir, 'stars-white.png'), encodePng(toBytes(renderLight(surf, glow, hz), 2)));
}

main();
