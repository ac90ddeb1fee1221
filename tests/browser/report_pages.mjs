// The report pages (--format html) opened in a real browser: the system's
// Chromium, driven by puppeteer-core. Each page must open without a console
// error, show what the CSV of the same run holds, filter on typing in its
// search box and on its status boxes, and show hostile names as text that
// runs nothing. A screenshot of each page is kept in the folder given.
//   node report_pages.mjs TOOL SCREENSHOT_DIR
// Ends with 0 when every check passed, 1 on a failed check, 77 (skipped)
// where no Chromium or puppeteer-core is found (1 with MORV_BROWSER_REQUIRED
// set, as CI sets it).
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [toolGiven, shots] = process.argv.slice(2);
const tool = toolGiven && path.resolve(toolGiven);
if (!toolGiven || !shots) {
  console.error('usage: node report_pages.mjs TOOL SCREENSHOT_DIR');
  process.exit(2);
}

const missing = process.env.MORV_BROWSER_REQUIRED ? 1 : 77;
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('skipped: no puppeteer-core (npm ci in tests/browser)');
  process.exit(missing);
}
const chromium = process.env.MORV_CHROMIUM ||
  ['chromium', 'chromium-browser', 'google-chrome'].map(name => spawnSync('sh', ['-c', `command -v ${name}`]))
    .map(found => found.stdout.toString().trim()).find(Boolean);
if (!chromium) {
  console.log('skipped: no chromium on PATH (or MORV_CHROMIUM)');
  process.exit(missing);
}

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok    ' : 'FAILED') + ' ' + what);
  if (!ok) failures++;
}

// A mod made from the shipped example: names of every kind the page must
// show as text, textures found, missing and in other letter case.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morv-pages-'));
const example = path.join(here, '..', '..', 'examples', 'crate.staticMesh');
for (const mesh of ['mod/a/crate.staticMesh', 'mod/b/hostile.staticMesh', 'mod/c/quiet.staticMesh']) {
  fs.mkdirSync(path.dirname(path.join(work, mesh)), {recursive: true});
  fs.copyFileSync(example, path.join(work, mesh));
}
const hostileShader = Buffer.concat([Buffer.from('<script>window.hacked = 1</script>"&amp;'), Buffer.from([0x1b, 0xff])]);
const hostileTexture = '<img src=x onerror="window.hacked = 2">.dds';
function run(args, options = {}) {
  return spawnSync(tool, args, {cwd: work, ...options});
}
// Through a rules file, as a command line would carry the bytes as UTF-8.
fs.writeFileSync(path.join(work, 'rules.tsv'), Buffer.concat([Buffer.from('plain.fx\t'), hostileShader, Buffer.from('\n')]));
run(['-replaceNames', '--in', 'shader', '--rules', 'rules.tsv', 'mod/b']);
run(['-replaceNames', '--in', 'texture', 'crate/glass.tga', hostileTexture, 'mod/b']);
run(['-replaceNames', '--in', 'texture', 'crate/wood_c.tga', 'Crate/Wood_C.tga', 'mod/c']);
fs.mkdirSync(path.join(work, 'textures/crate'), {recursive: true});
for (const file of ['wood_c.tga', 'wood_n.tga', 'wood_low.tga']) fs.writeFileSync(path.join(work, 'textures/crate', file), '');
const report = (args) => run(args, {maxBuffer: 1 << 28}).stdout;
fs.writeFileSync(path.join(work, 'list.html'), report(['-listMaterials', '--format', 'html', 'mod']));
fs.writeFileSync(path.join(work, 'textures.html'),
                 report(['-checkTextures', '--root', 'textures', '--format', 'html', 'mod']));
const listCsv = report(['-listMaterials', 'mod']).toString('latin1').trim().split('\r\n').slice(1);
const textureCsv = report(['-checkTextures', '--root', 'textures', '--format', 'csv', 'mod'])
  .toString('latin1').trim().split('\r\n').slice(1);

// Both pages, hostile names and all, are valid HTML5 by the W3C's Nu checker
// (vnu-jar from npm; it needs a Java runtime).
const vnu = path.join(here, 'node_modules', 'vnu-jar', 'build', 'dist', 'vnu.jar');
if (fs.existsSync(vnu) && spawnSync('sh', ['-c', 'command -v java']).status === 0) {
  const checked = spawnSync('java', ['-jar', vnu, '--errors-only', path.join(work, 'list.html'),
                                     path.join(work, 'textures.html')]);
  check(checked.status === 0, 'both pages are valid HTML5 (the Nu checker) ' + checked.stderr.toString());
} else {
  console.log('not checked: no vnu-jar (npm ci in tests/browser) or no java');
  if (process.env.MORV_BROWSER_REQUIRED) failures++;
}

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});
fs.mkdirSync(shots, {recursive: true});

async function open(file) {
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 800});
  const errors = [];
  const requests = [];
  page.on('console', message => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', error => errors.push(String(error)));
  page.on('request', request => { if (!request.url().startsWith('file:')) requests.push(request.url()); });
  await page.goto(pathToFileURL(path.join(work, file)).href, {waitUntil: 'load'});
  return {page, errors, requests};
}
const count = (page, selector) => page.$$eval(selector, found => found.length);
async function type(page, text) {
  // Emptied as a clear button would; the text typed key by key.
  await page.$eval('#search', box => { box.value = ''; box.dispatchEvent(new Event('input')); });
  if (text) await page.type('#search', text);
  await new Promise(resolve => setTimeout(resolve, 300));  // the box waits for typing to pause
}

try {
  // The listing: a mesh line each, its materials once opened, the search.
  {
    const {page, errors, requests} = await open('list.html');
    await page.screenshot({path: path.join(shots, 'list.png'), fullPage: true});
    check(errors.length === 0, 'the listing opens without a console error ' + errors.join(' | '));
    check(requests.length === 0, 'the listing asks for nothing outside its file ' + requests.join(' '));
    const materials = new Set(listCsv.map(row => row.split(',').slice(0, 4).join(','))).size;
    const summary = await page.$eval('#summary', e => e.textContent);
    check(summary.includes('meshes 3, materials ' + materials), `the summary counts the CSV's meshes and materials: ${summary}`);
    check(await count(page, '.line.mesh') === 3, 'a line for each mesh');
    await page.click('#expand');
    check(await count(page, '.line.d3') === materials, 'every material once the meshes are open');
    await type(page, 'glass');
    const glassRows = listCsv.filter(row => row.toLowerCase().includes('glass')).map(row => row.split(',').slice(0, 4).join(','));
    check(await count(page, '.line.d3') === new Set(glassRows).size, 'the search keeps the materials that name "glass"');
    await type(page, '<script>window.hacked');
    const shown = await page.$$eval('.line.d3', lines => lines.map(line => line.textContent));
    check(shown.length === 3 && shown.every(text => text.includes('<script>window.hacked = 1</script>"&amp;\\x1B\\xFF')),
          'a name holding markup is shown as its text, its other bytes as \\xNN: ' + shown[0]);
    await page.click('.tabs button[data-kind="texture"]');
    const textures = await page.$$eval('#counts tbody tr', rows => rows.map(row => row.cells[0].textContent));
    check(textures.includes('<img src=x onerror="window.hacked = 2">.dds'), 'the textures used, counted, names as text');
    check(await page.evaluate(() => window.hacked === undefined) && await count(page, 'img') === 0,
          'nothing a name holds runs or becomes markup');
    await type(page, '');
    await page.click('.tabs button[data-kind="shader"]');
    await page.$$eval('#counts tbody tr', rows => rows.find(row => row.cells[0].textContent === 'shadow.fx').click());
    const picked = [await count(page, '.line.mesh'), await count(page, '.line.d3')];
    check(picked[0] === 3 && picked[1] === 3, 'a shader clicked shows the meshes and materials that use it: ' + picked);
    await page.close();
  }
  // The texture check: a row per real file, the status boxes, the search.
  {
    const {page, errors, requests} = await open('textures.html');
    await page.screenshot({path: path.join(shots, 'textures.png'), fullPage: true});
    check(errors.length === 0, 'the texture check opens without a console error ' + errors.join(' | '));
    check(requests.length === 0, 'the texture check asks for nothing outside its file ' + requests.join(' '));
    const summary = await page.$eval('#summary', e => e.textContent);
    check(summary.includes('problem references ' + textureCsv.length), `the summary counts the CSV's rows: ${summary}`);
    const statuses = await page.$$eval('#problems tbody tr', rows => rows.map(row => row.dataset.status));
    const csvProblems = new Set(textureCsv.map(row => row.split(',')[0]));
    check(statuses.length > 0 && [...csvProblems].every(status => statuses.includes(status)),
          'each status of the CSV has its rows: ' + statuses.join(', '));
    const references = await page.$$eval('#problems tbody tr', rows => rows.reduce((n, row) => n + Number(row.cells[4].textContent), 0));
    check(references === textureCsv.length, 'the rows\' references add up to the CSV\'s rows');
    await page.click('input.status[value="missing"]');
    const left = await page.$$eval('#problems tbody tr', rows => rows.map(row => row.dataset.status));
    check(left.length > 0 && left.every(status => status !== 'missing'), 'unticking "missing" hides its rows alone');
    await page.click('input.status[value="missing"]');
    await type(page, 'hostile');
    const hostileRows = textureCsv.filter(row => row.includes('hostile'));
    const rows = await page.$$eval('#problems tbody tr', found => found.reduce((n, row) => n + Number(row.cells[4].textContent), 0));
    check(rows === hostileRows.length && rows > 0, 'the search keeps the problems of the meshes it names');
    await page.click('#problems tbody tr summary');
    await page.waitForSelector('#problems tbody tr details li');
    const where = await page.$eval('#problems tbody tr details', e => e.textContent);
    check(where.includes('mod/b/hostile.staticMesh: geom 0 lod 0 material'), 'a row opens to the meshes and places');
    await type(page, '');
    await page.click('th[data-key="references"]');
    await page.click('th[data-key="references"]');
    const counts = await page.$$eval('#problems tbody tr', found => found.map(row => Number(row.cells[4].textContent)));
    check(counts.every((n, i) => i === 0 || counts[i - 1] >= n), 'a heading clicked twice sorts its column downwards');
    check(await page.evaluate(() => window.hacked === undefined) && await count(page, 'img') === 0,
          'nothing a name holds runs or becomes markup');
    await page.close();
  }
} finally {
  await browser.close();
  fs.rmSync(work, {recursive: true, force: true});
}
console.log(`${failures === 0 ? 'all checks passed' : failures + ' checks failed'}; screenshots in ${shots}`);
process.exit(failures === 0 ? 0 : 1);
