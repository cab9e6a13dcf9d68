#!/usr/bin/env node
'use strict';
// Draws the application's emblem, icon.svg: a bold white "N" with a thick violet outline and violet
// shading, two layered, faceted violet wings on its left and a narrow blade that crosses it from
// lower left to upper right, in violets from #381564 to #a854f4, on a transparent 1024 x 1024
// ground. Deterministic. Usage: node make-icon.js [output folder, default dist/]

const fs = require('node:fs');
const path = require('node:path');

// Dark to light.
const VIOLETS = ['#381564', '#441a7c', '#501f92', '#5d25a8', '#6b2cbe', '#7a35d2', '#8a40e3', '#9a4aed', '#a854f4'];
const WHITE = '#ffffff';

const paths = [];
const fmt = (v) => String(Math.round(v * 10) / 10);
function poly(points, fill, opacity = 1) {
  const d = points.map(([x, y], i) => `${i ? 'L' : 'M'}${fmt(x)} ${fmt(y)}`).join('') + 'Z';
  const alpha = opacity < 1 ? ` fill-opacity="${opacity}"` : '';
  paths.push(`<path fill="${fill}"${alpha} d="${d}"/>`);
}
const shade = (i) => VIOLETS[Math.max(0, Math.min(VIOLETS.length - 1, i))];

// ---- Wings: two, one behind the other, each in rows of faceted feathers swept up and out to the
// left from behind the letter. The back wing is larger and darker, so the front one stands out.
function wing({ pivot, a0, a1, covert, secondary, primary, depth }) {
  // Feathers lean back the farther out they reach, which sweeps the wing.
  const polar = (r, t) => {
    const a = ((a0 + (a1 - a0) * t + 0.035 * r) * Math.PI) / 180;
    return [pivot[0] + r * Math.cos(a), pivot[1] - r * Math.sin(a)];
  };
  const rows = [
    { n: 7, inner: () => 40, outer: covert },
    { n: 8, inner: covert, outer: secondary },
    { n: 8, inner: secondary, outer: primary },
  ];
  // The dark rim: the wing's silhouette grown outward, with a notch between the primaries.
  const last = rows[2];
  const rim = [];
  for (let k = 0; k <= last.n; k++) {
    const t = k / last.n;
    rim.push(polar(last.outer(t) + 14, t + (k === 0 ? -0.06 : k === last.n ? 0.06 : 0)));
    if (k < last.n) {
      const tm = (k + 0.5) / last.n;
      rim.push(polar(last.outer(tm) + 48, tm + 0.02));
    }
  }
  rim.push(polar(24, 1.1), polar(24, -0.1));
  poly(rim, VIOLETS[0]);
  rows.forEach((row, r) => {
    for (let k = 0; k < row.n; k++) {
      const t0 = k / row.n;
      const t1 = (k + 1) / row.n;
      const a = polar(row.inner(t0), t0);
      const b = polar(row.inner(t1), t1);
      const c = polar(row.outer(t1), t1);
      const d = polar(row.outer(t0), t0);
      // Lit from the top: the upper facet of each feather is lighter; outer rows are deeper.
      const base = depth + 2 - r + (k % 2);
      poly([a, b, d], shade(base + 2));
      poly([b, c, d], shade(base));
      if (r === 2) {
        const tm = (k + 0.5) / row.n;
        poly([d, c, polar(row.outer(tm) + 34, tm + 0.02)], shade(base - 1));
      }
    }
  });
}

wing({
  pivot: [470, 560],
  a0: 88,
  a1: 158,
  covert: (t) => 150 + 30 * (1 - t),
  secondary: (t) => 240 + 80 * (1 - t),
  primary: (t) => 300 + 170 * (1 - t) ** 0.9,
  depth: 1,
});
wing({
  pivot: [470, 640],
  a0: 112,
  a1: 186,
  covert: (t) => 120 + 20 * (1 - t),
  secondary: (t) => 190 + 60 * (1 - t),
  primary: (t) => 240 + 120 * (1 - t) ** 0.9,
  depth: 5,
});

// ---- Monogram: a bold white N in a thick dark violet outline; the right half of each stroke is
// shaded violet, as if lit from the left.
const N = [
  [420, 812], [420, 228], [556, 228], [716, 540], [716, 228], [852, 228],
  [852, 812], [716, 812], [556, 500], [556, 812],
];
poly(offsetPolygon(N, 44), VIOLETS[0]);
poly(N, WHITE);
const SHADING = 0.55;
poly([[488, 228], [556, 228], [556, 812], [488, 812]], shade(8), SHADING);
poly([[556, 364], [716, 676], [716, 812], [556, 500]], shade(8), SHADING);
poly([[784, 228], [852, 228], [852, 812], [784, 812]], shade(8), SHADING);

// ---- Blade: narrow, from the lower left across the letter to a point at the upper right.
{
  const tail = [236, 916];
  const tip = [948, 150];
  const len = Math.hypot(tip[0] - tail[0], tip[1] - tail[1]);
  const ax = [(tip[0] - tail[0]) / len, (tip[1] - tail[1]) / len];
  const nx = [-ax[1], ax[0]];
  const at = (s, w) => [tail[0] + ax[0] * s + nx[0] * w, tail[1] + ax[1] * s + nx[1] * w];
  const guard = 0.19 * len;
  // The dark rim first, a little larger in every direction.
  poly([at(-14, 0), at(-8, -28), at(guard - 12, -30), at(guard - 12, -62), at(guard + 16, -62),
    at(guard + 16, -40), at(len + 22, 0), at(guard + 16, 40), at(guard + 16, 62),
    at(guard - 12, 62), at(guard - 12, 30), at(-8, 28)], VIOLETS[0]);
  poly([at(0, 0), at(0, -14), at(guard, -16), at(guard, 0)], shade(4));
  poly([at(0, 0), at(0, 14), at(guard, 16), at(guard, 0)], shade(2));
  poly([at(guard - 2, -50), at(guard + 6, -50), at(guard + 6, 50), at(guard - 2, 50)], shade(6));
  poly([at(guard + 8, 0), at(guard + 8, -26), at(len, 0)], shade(8));
  poly([at(guard + 8, 0), at(guard + 8, 26), at(len, 0)], shade(5));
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
