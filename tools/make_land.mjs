#!/usr/bin/env node
// Samples the Natural Earth land shapes of the npm package world-atlas onto the globe's
// 3-degree grid and writes assets/land.json: an array of [longitude, latitude] pairs in whole
// degrees, longitudes -180..177, latitudes -53..82, ordered by latitude, then longitude.
//
// Rerun in a scratch folder that holds the two packages:
//   npm install world-atlas topojson-client && node /path/to/tools/make_land.mjs [scale]
// scale is "110m" (default), "50m" or "10m".
import { createRequire } from 'node:module';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(join(process.cwd(), 'package.json'));
const { feature } = require('topojson-client');
const scale = process.argv[2] ?? '110m';
const topology = require(`world-atlas/land-${scale}.json`);
const land = feature(topology, topology.objects.land);

// Every ring of every polygon; a point is land when it lies inside an odd number of rings,
// which handles holes (lakes) the same way as outer shells.
const rings = [];
for (const f of land.features ?? [land]) {
  const g = f.geometry;
  const polygons = g.type === 'Polygon' ? [g.coordinates] : g.coordinates;
  for (const polygon of polygons)
    for (const ring of polygon) rings.push(ring);
}

function inside(lon, lat) {
  let odd = false;
  for (const ring of rings) {
    for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
      const [xi, yi] = ring[i];
      const [xj, yj] = ring[j];
      if ((yi > lat) !== (yj > lat) && lon < ((xj - xi) * (lat - yi)) / (yj - yi) + xi) odd = !odd;
    }
  }
  return odd;
}

const pairs = [];
for (let lat = -53; lat <= 82; lat += 3)
  for (let lon = -180; lon <= 177; lon += 3)
    if (inside(lon, lat)) pairs.push([lon, lat]);

const out = join(dirname(fileURLToPath(import.meta.url)), '..', 'assets', 'land.json');
writeFileSync(out, JSON.stringify(pairs) + '\n');
console.log(`${pairs.length} land points written to ${out}`);
