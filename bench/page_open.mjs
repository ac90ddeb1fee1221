// How long a report page takes to open in headless Chromium: from the start
// of the navigation to the first rows drawn (the page's script has read its
// data and drawn them). Prints the median of RUNS in seconds.
//   node bench/page_open.mjs PAGE.html [RUNS]
// Needs puppeteer-core (npm ci in tests/browser) and chromium on PATH.
import {spawnSync} from 'node:child_process';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'browser', 'package.json'));
const puppeteer = require('puppeteer-core');
const [page, runsGiven] = process.argv.slice(2);
const runs = Number(runsGiven || 3);
const chromium = process.env.MORV_CHROMIUM || spawnSync('sh', ['-c', 'command -v chromium']).stdout.toString().trim();
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});
const times = [];
try {
  for (let run = 0; run < runs; ++run) {
    const tab = await browser.newPage();
    const started = performance.now();
    await tab.goto(pathToFileURL(path.resolve(page)).href, {waitUntil: 'domcontentloaded', timeout: 60000});
    await tab.waitForSelector('#tree .line, #problems tbody tr', {timeout: 60000});
    times.push((performance.now() - started) / 1000);
    await tab.close();
  }
} finally {
  await browser.close();
}
times.sort((a, b) => a - b);
console.log(times[Math.floor(times.length / 2)].toFixed(3));
