#!/usr/bin/env node
'use strict';
// Draws the application's emblem, icon.svg: a bold violet "N" outlined in white, a faceted wing on
// its left and a diagonal blade across it, in violets from #381564 to #a854f4, on a transparent
// 1024 x 1024 ground. Deterministic. Usage: node make-icon.js [output folder, default dist/]

const fs = require('node:fs');
const path = require('node:path');

// Dark to light.
const VIOLETS = ['#381564', '#441a7c', '#501f92', '#5d25a8', '#6b2cbe', '#7a35d2', '#8a40e3', '#9a4aed', '#a854f4'];
const WHITE = '#ffffff';

const paths = [];
const fmt = (v) => String(Math.round(v * 10) / 10);
function poly(points, fill) {
  const d = points.map(([x, y], i) => `${i ? 'L' : 'M'}${fmt(x)} ${fmt(y)}`).join('') + 'Z';
  paths.push(`<path fill="${fill}" d="${d}"/>`);
}
const shade = (i) => VIOLETS[Math.max(0, Math.min(VIOLETS.length - 1, i))];

// ---- Wing: three rows of feathers swept up and out to the left from behind the letter.
const PIVOT = [474, 604];
const A0 = 96; // upper end of the wing, degrees
const A1 = 172; // lower end
// Feathers lean back the farther out they reach, which sweeps the wing.
const polar = (r, t) => {
  const a = ((A0 + (A1 - A0) * t + 0.035 * r) * Math.PI) / 180;
  return [PIVOT[0] + r * Math.cos(a), PIVOT[1] - r * Math.sin(a)];
};
// Each row's outer edge; the primaries are longest near the top, where the wing has its tip.
const covert = (t) => 140 + 30 * (1 - t);
const secondary = (t) => 215 + 85 * (1 - t);
const primary = (t) => 270 + 180 * (1 - t) ** 0.9;
const ROWS = [
  { n: 9, inner: () => 50, outer: covert },
  { n: 10, inner: covert, outer: secondary },
  { n: 10, inner: secondary, outer: primary },
];

// The white outline: the wing's silhouette grown outward.
{
  const pts = [];
  const last = ROWS[2];
  for (let k = 0; k <= last.n; k++) {
    const t = k / last.n;
    pts.push(polar(last.outer(t) + 16, t + (k === 0 ? -0.05 : k === last.n ? 0.05 : 0)));
    if (k < last.n) {
      const tm = (k + 0.5) / last.n;
      pts.push(polar(last.outer(tm) + 52, tm + 0.02));
    }
  }
  pts.push(polar(30, 1.08), polar(30, -0.08));
  poly(pts, WHITE);
}

ROWS.forEach((row, r) => {
  for (let k = 0; k < row.n; k++) {
    const t0 = k / row.n;
    const t1 = (k + 1) / row.n;
    const a = polar(row.inner(t0), t0);
    const b = polar(row.inner(t1), t1);
    const c = polar(row.outer(t1), t1);
    const d = polar(row.outer(t0), t0);
    // Lit from the top: the upper facet of each feather is lighter; outer rows are deeper.
    const base = 6 - r + (k % 2);
    poly([a, b, d], shade(base + 2));
    poly([b, c, d], shade(base));
    if (r === 2) {
      const tm = (k + 0.5) / row.n;
      const tip = polar(row.outer(tm) + 36, tm + 0.02);
      poly([d, c, tip], shade(base - 1));
    }
  }
});

// ---- Monogram: a bold N with a white outline; each stroke split into a lit and a shaded half.
const N = [
  [420, 812], [420, 228], [556, 228], [716, 540], [716, 228], [852, 228],
  [852, 812], [716, 812], [556, 500], [556, 812],
];
poly(offsetPolygon(N, 26), WHITE);
poly([[420, 228], [488, 228], [488, 812], [420, 812]], shade(8));
poly([[488, 228], [556, 228], [556, 812], [488, 812]], shade(5));
poly([[556, 228], [716, 540], [716, 676], [556, 364]], shade(7));
poly([[556, 364], [716, 676], [716, 812], [556, 500]], shade(4));
poly([[716, 228], [784, 228], [784, 812], [716, 812]], shade(8));
poly([[784, 228], [852, 228], [852, 812], [784, 812]], shade(5));

// ---- Blade: from the lower left across the letter to a point at the upper right.
{
  const tail = [250, 910];
  const tip = [936, 164];
  const len = Math.hypot(tip[0] - tail[0], tip[1] - tail[1]);
  const ax = [(tip[0] - tail[0]) / len, (tip[1] - tail[1]) / len];
  const nx = [-ax[1], ax[0]];
  const at = (s, w) => [tail[0] + ax[0] * s + nx[0] * w, tail[1] + ax[1] * s + nx[1] * w];
  const guard = 0.2 * len;
  // Outline first, a little larger in every direction.
  poly([at(-16, 0), at(-8, -36), at(guard - 14, -38), at(guard + 6, -70), at(len + 24, 0),
    at(guard + 6, 70), at(guard - 14, 38), at(-8, 36)], WHITE);
  poly([at(0, 0), at(0, -20), at(guard, -22), at(guard, 0)], shade(3));
  poly([at(0, 0), at(0, 20), at(guard, 22), at(guard, 0)], shade(1));
  poly([at(guard - 12, -80), at(guard + 14, -80), at(guard + 14, 80), at(guard - 12, 80)], WHITE);
  poly([at(guard - 4, -72), at(guard + 6, -72), at(guard + 6, 72), at(guard - 4, 72)], shade(2));
  poly([at(guard + 8, 0), at(guard + 8, -52), at(len, 0)], shade(8));
  poly([at(guard + 8, 0), at(guard + 8, 52), at(len, 0)], shade(5));
}

// Grows a simple polygon by d along each edge's outward normal, with mitred corners.
function offsetPolygon(pts, d) {
  const n = pts.length;
  let area = 0;
  for (let i = 0; i < n; i++) {
    const [x0, y0] = pts[i];
    const [x1, y1] = pts[(i + 1) % n];
    area += x0 * y1 - x1 * y0;
  }
  const sign = area > 0 ? 1 : -1;
  const lines = pts.map((p, i) => {
    const q = pts[(i + 1) % n];
    const l = Math.hypot(q[0] - p[0], q[1] - p[1]);
    const nrm = [(sign * (q[1] - p[1])) / l, (-sign * (q[0] - p[0])) / l];
    return [
      [p[0] + nrm[0] * d, p[1] + nrm[1] * d],
      [q[0] + nrm[0] * d, q[1] + nrm[1] * d],
    ];
  });
  return lines.map((cur, i) => intersect(lines[(i + n - 1) % n], cur));
}

function intersect([p1, p2], [p3, p4]) {
  const d = (p1[0] - p2[0]) * (p3[1] - p4[1]) - (p1[1] - p2[1]) * (p3[0] - p4[0]);
  const a = p1[0] * p2[1] - p1[1] * p2[0];
  const b = p3[0] * p4[1] - p3[1] * p4[0];
  return [(a * (p3[0] - p4[0]) - (p1[0] - p2[0]) * b) / d, (a * (p3[1] - p4[1]) - (p1[1] - p2[1]) * b) / d];
}

const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024" viewBox="0 0 1024 1024">\n${paths.join('\n')}\n</svg>\n`;
const outDir = path.resolve(process.argv[2] || path.join(__dirname, '..', '..', 'dist'));
fs.writeFileSync(path.join(outDir, 'icon.svg'), svg);
console.log(`icon.svg: ${paths.length} paths`);
