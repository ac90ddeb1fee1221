/*
 * Assembles each HTML report from constant pieces of markup, CSS and JavaScript, leaving a gap in
 * the middle for the caller's JSON. reportPageStart stops inside an open data element, the caller
 * appends one JSON document, and reportPageEnd closes the element and adds the code that reads it.
 * Names get into that gap through appendPageJsonString, which keeps them from closing the element
 * early. In the browser the common script parses the data into DATA and defines helpers, then the
 * page's own script, which shares its script element, builds flat arrays from DATA and draws them
 * a page at a time.
 */
#include "reports/report_page.h"

#include "reports/listing_encoding.h"

namespace morv {
namespace {

// Stops with the head element still open, because the style and then the frame's title follow it.
// The charset has to stay UTF-8: well-formed UTF-8 in names is written into the data as it is, and
// another charset would change what JSON.parse sees.
constexpr std::string_view head = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="morvMaterials">
)page";

// Several selectors are reached only through strings the scripts build: d1 to d3 come from 'line
// d' + depth, the status- classes from statusClass, and the sort arrows from the aria-sort
// attribute. Renaming one here means renaming it there. The raw string keeps the backslashes, so
// "\25B2" reaches the browser as a CSS escape.
constexpr std::string_view style = R"page(<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 0; color: #1b1b1b; background: #fafafa; }
header { padding: 12px 16px; background: #24323f; color: #fff; }
header h1 { font-size: 18px; margin: 0 0 4px; }
header p { margin: 0; }
.bar { display: flex; flex-wrap: wrap; gap: 12px; align-items: center; padding: 8px 16px; background: #e9edf1;
       position: sticky; top: 0; }
.bar input[type=search] { width: 24em; padding: 4px 6px; }
.chip { background: #fff3bf; border: 1px solid #d9b600; border-radius: 10px; padding: 1px 8px; }
.chip[hidden] { display: none; }
main { padding: 8px 16px; }
.cols { display: grid; grid-template-columns: minmax(0, 3fr) minmax(0, 2fr); gap: 16px; }
table { border-collapse: collapse; width: 100%; background: #fff; }
th, td { border: 1px solid #d5dbe1; padding: 3px 6px; text-align: left; vertical-align: top; }
th { background: #eef1f4; cursor: pointer; user-select: none; white-space: nowrap; }
th[aria-sort=ascending]::after { content: " \25B2"; }
th[aria-sort=descending]::after { content: " \25BC"; }
td.n { text-align: right; }
.name { font-family: ui-monospace, monospace; word-break: break-all; }
.status-missing { color: #b00020; }
.status-case { color: #8a5a00; }
.status-outside { color: #5b2a86; }
.pager { margin: 8px 0; display: flex; gap: 8px; align-items: center; }
.line { padding: 1px 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.line.mesh { cursor: pointer; font-weight: 600; }
.line.mesh::before { content: "\25B8 "; }
.line.mesh.open::before { content: "\25BE "; }
.d1 { padding-left: 1.5em; } .d2 { padding-left: 3em; } .d3 { padding-left: 4.5em; }
.tabs button[aria-pressed=true] { font-weight: 700; }
tr.pick { cursor: pointer; }
tr.pick:hover { background: #f0f6ff; }
details ul { margin: 4px 0; padding-left: 1.2em; }
</style>
)page";

// The script looks these elements up by id without checking for null, so a missing or renamed id
// stops it. Each data-kind is used as a key as well: clicking Techniques sets kind to "technique",
// which picks sorted.technique for the table and x.technique when a row is chosen as the filter.
// The button that starts pressed has to match the script's initial kind, 'shader'.
constexpr std::string_view materialsFrame = R"page(<title>morvMaterials: materials</title>
</head>
<body>
<header><h1>Materials</h1><p id="summary"></p></header>
<div class="bar">
<input id="search" type="search" placeholder="Search every name" aria-label="Search every name">
<span id="chip" class="chip" hidden></span>
<button id="expand" type="button">Expand all</button>
<button id="collapse" type="button">Collapse all</button>
</div>
<main class="cols">
<section><div id="tree"></div><div id="tree-pager" class="pager"></div></section>
<aside>
<div class="tabs"><button type="button" data-kind="shader" aria-pressed="true">Shaders</button>
<button type="button" data-kind="technique" aria-pressed="false">Techniques</button>
<button type="button" data-kind="texture" aria-pressed="false">Textures</button></div>
<table id="counts"><thead><tr><th>Name</th><th>Materials</th><th>Meshes</th></tr></thead><tbody></tbody></table>
<div id="counts-pager" class="pager"></div>
</aside>
</main>
)page";

// A checkbox value is compared with a problem's status as text, so it has to be spelled as in the
// data; a problem whose status has no checked box is not listed. Each data-key names the property
// of a problem to sort by, except that spellings sorts by how many there are and foundAs by its
// first entry.
constexpr std::string_view texturesFrame = R"page(<title>morvMaterials: texture check</title>
</head>
<body>
<header><h1>Texture check</h1><p id="summary"></p></header>
<div class="bar">
<input id="search" type="search" placeholder="Search paths and meshes" aria-label="Search paths and meshes">
<label><input type="checkbox" class="status" value="missing" checked> missing</label>
<label><input type="checkbox" class="status" value="case mismatch" checked> case mismatch</label>
<label><input type="checkbox" class="status" value="outside the roots" checked> outside the roots</label>
<span id="shown"></span>
</div>
<main>
<table id="problems"><thead><tr><th data-key="status">Status</th><th data-key="path">Path</th>
<th data-key="spellings">Spellings</th><th data-key="foundAs">Found as</th><th data-key="references">References</th>
<th data-key="meshes">Meshes</th></tr></thead><tbody></tbody></table>
<div id="pager" class="pager"></div>
</main>
)page";

constexpr std::string_view dataStart = R"page(<script type="application/json" id="morv-data">)page";

// Closes the data element before any code runs: the common script reads its text at once, while
// the page is still loading.
constexpr std::string_view dataEnd = "</script>\n";

// What both pages share: names shown as the bytes they are, elements made
// from text only, and a pager that draws one page of rows at a time.
constexpr std::string_view commonScript = R"page(<script>
'use strict';
const DATA = JSON.parse(document.getElementById('morv-data').textContent);
// A name as its bytes: U+EF80..U+EFFF carry a byte that is not UTF-8 text,
// control characters are shown too; both as \xNN.
function hex(c) { return '\\x' + c.toString(16).toUpperCase().padStart(2, '0'); }
function shown(s) {
  let out = '';
  for (const ch of s) {
    const c = ch.codePointAt(0);
    if (c >= 0xEF80 && c <= 0xEFFF) out += hex(c - 0xEF00);
    else if (c < 0x20 || c === 0x7F) out += hex(c);
    else out += ch;
  }
  return out;
}
function el(tag, props, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (k === 'class') e.className = v; else if (k === 'text') e.textContent = v; else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
}
function pager(box, total, size, page, go) {
  box.replaceChildren();
  const pages = Math.max(1, Math.ceil(total / size));
  const prev = el('button', {type: 'button', text: 'Previous'});
  const next = el('button', {type: 'button', text: 'Next'});
  prev.disabled = page <= 0;
  next.disabled = page >= pages - 1;
  prev.onclick = () => go(page - 1);
  next.onclick = () => go(page + 1);
  box.append(prev, el('span', {text: 'page ' + (page + 1) + ' of ' + pages}), next);
}
function searchBox(onChange) {
  const box = document.getElementById('search');
  let timer = 0;
  box.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(() => onChange(box.value.toLowerCase()), 60); });
}
)page";

// Flattens the nested lists into mats, where positions become numbers: DATA[0][1][2][0][3] is mesh
// 0, geom 2, lod 0, material 3. mats stays in mesh order, and count() needs that, since it
// compares only with the last mesh seen: a shader used in meshes 0, 0, 1 gives 3 materials and 2
// meshes. hay is built at the first search and runs parallel to mats. drawTree clamps the page
// because collapsing shortens the list: on the third page of 900 lines, a drop to 700 lands on the
// second.
constexpr std::string_view materialsScript = R"page(
const PAGE = 400;
const meshes = DATA.map(([path, geoms]) => ({path, geoms}));
const mats = [];
meshes.forEach((mesh, mi) => mesh.geoms.forEach((levels, g) => levels.forEach((list, l) => list.forEach(
  ([shader, technique, type, textures], m) => mats.push({mi, g, l, m, shader, technique, type, textures})))));
const byMesh = meshes.map(() => []);
mats.forEach((x, i) => byMesh[x.mi].push(i));
const open = new Set();
let query = '', chip = null, treePage = 0, kind = 'shader', countsPage = 0;
let hay = null;
function haystack(i) {
  if (!hay) hay = mats.map(x => [meshes[x.mi].path, x.shader, x.technique, ...x.textures].map(shown).join('\n').toLowerCase());
  return hay[i];
}
function passes(i) {
  const x = mats[i];
  if (chip && !(chip.kind === 'texture' ? x.textures.includes(chip.name) : x[chip.kind] === chip.name)) return false;
  return !query || haystack(i).includes(query);
}
function lines() {
  const out = [];
  const filtered = query || chip;
  meshes.forEach((mesh, mi) => {
    const list = filtered ? byMesh[mi].filter(passes) : byMesh[mi];
    if (filtered && list.length === 0) return;
    const expanded = filtered || open.has(mi);
    out.push({mesh: mi, depth: 0, text: shown(mesh.path) + '  (' + byMesh[mi].length + ' materials)', expanded});
    if (!expanded) return;
    let g = -1, l = -1;
    for (const i of list) {
      const x = mats[i];
      if (x.g !== g) { g = x.g; l = -1; out.push({depth: 1, text: 'geom ' + g}); }
      if (x.l !== l) { l = x.l; out.push({depth: 2, text: 'lod ' + l}); }
      out.push({depth: 3, text: 'material ' + x.m + ': ' + shown(x.shader) + ' \u00B7 ' + shown(x.technique) +
                ' \u00B7 type ' + x.type + (x.textures.length ? ' \u00B7 ' + x.textures.map(shown).join(', ') : '')});
    }
  });
  return out;
}
function drawTree() {
  const all = lines();
  treePage = Math.min(treePage, Math.max(0, Math.ceil(all.length / PAGE) - 1));
  const box = document.getElementById('tree');
  box.replaceChildren(...all.slice(treePage * PAGE, (treePage + 1) * PAGE).map(line => {
    const e = el('div', {class: 'line d' + line.depth + (line.mesh !== undefined ? ' mesh' + (line.expanded ? ' open' : '') : ''),
                         text: line.text});
    if (line.mesh !== undefined && !(query || chip))
      e.onclick = () => { open.has(line.mesh) ? open.delete(line.mesh) : open.add(line.mesh); drawTree(); };
    return e;
  }));
  pager(document.getElementById('tree-pager'), all.length, PAGE, treePage, p => { treePage = p; drawTree(); });
}
const counts = {shader: new Map(), technique: new Map(), texture: new Map()};
function count(map, name, mi) {
  let c = map.get(name);
  if (!c) map.set(name, c = {name, materials: 0, meshes: 0, last: -1});
  c.materials++;
  if (c.last !== mi) { c.meshes++; c.last = mi; }
}
mats.forEach(x => {
  count(counts.shader, x.shader, x.mi);
  count(counts.technique, x.technique, x.mi);
  for (const t of new Set(x.textures)) count(counts.texture, t, x.mi);
});
const sorted = {};
for (const k of Object.keys(counts))
  sorted[k] = [...counts[k].values()].sort((a, b) => b.materials - a.materials || (a.name < b.name ? -1 : 1));
function drawCounts() {
  const list = sorted[kind];
  const body = document.querySelector('#counts tbody');
  body.replaceChildren(...list.slice(countsPage * 100, (countsPage + 1) * 100).map(c => {
    const row = el('tr', {class: 'pick', title: 'Show the meshes that use it'}, el('td', {class: 'name', text: shown(c.name)}),
                   el('td', {class: 'n', text: String(c.materials)}), el('td', {class: 'n', text: String(c.meshes)}));
    row.onclick = () => { chip = {kind, name: c.name}; treePage = 0; drawChip(); drawTree(); };
    return row;
  }));
  pager(document.getElementById('counts-pager'), list.length, 100, countsPage, p => { countsPage = p; drawCounts(); });
}
function drawChip() {
  const box = document.getElementById('chip');
  box.hidden = !chip;
  box.replaceChildren();
  if (!chip) return;
  const clear = el('button', {type: 'button', text: '\u00D7', 'aria-label': 'Show every mesh'});
  clear.onclick = () => { chip = null; drawChip(); drawTree(); };
  box.append(chip.kind + ': ' + shown(chip.name) + ' ', clear);
}
document.querySelectorAll('.tabs button').forEach(b => b.onclick = () => {
  kind = b.dataset.kind;
  countsPage = 0;
  document.querySelectorAll('.tabs button').forEach(o => o.setAttribute('aria-pressed', String(o === b)));
  drawCounts();
});
document.getElementById('expand').onclick = () => { meshes.forEach((_, mi) => open.add(mi)); drawTree(); };
document.getElementById('collapse').onclick = () => { open.clear(); treePage = 0; drawTree(); };
searchBox(q => { query = q; treePage = 0; drawTree(); });
document.getElementById('summary').textContent = 'meshes ' + meshes.length + ', materials ' + mats.length +
  ', shaders ' + counts.shader.size + ', techniques ' + counts.technique.size + ', textures ' + counts.texture.size;
drawTree();
drawCounts();
</script>
</body>
</html>
)page";

// Expects each problem as [status, spellings, foundAs, ambiguous, refs] with at least one
// spelling, as the first is shown as its path. A ref starts with an index into DATA.meshes; its
// geom, lod, material and texture numbers are items 2 to 5. wanted() filters before it sorts, and
// draw() cuts one page of 200 from the result. Clicking a header sorts ascending, and clicking it
// again reverses. The places in a mesh list are added when it is first opened, recognised by the
// summary being its only child, so closed lists cost few elements.
constexpr std::string_view texturesScript = R"page(
const PAGE = 200;
const S = DATA.summary;
const problems = DATA.problems.map(([status, spellings, foundAs, ambiguous, refs]) => ({
  status, spellings, foundAs, ambiguous, refs, path: spellings[0], references: refs.length,
  meshes: new Set(refs.map(r => r[0])).size,
  hay: [...spellings, ...foundAs, ...refs.map(r => DATA.meshes[r[0]])].map(shown).join('\n').toLowerCase()
}));
let query = '', sortKey = null, sortDown = false, page = 0;
const statusClass = {'missing': 'status-missing', 'case mismatch': 'status-case', 'outside the roots': 'status-outside'};
function wanted() {
  const on = new Set([...document.querySelectorAll('input.status')].filter(b => b.checked).map(b => b.value));
  let list = problems.filter(p => on.has(p.status) && (!query || p.hay.includes(query)));
  if (sortKey) {
    const key = p => sortKey === 'spellings' ? p.spellings.length : sortKey === 'foundAs' ? (p.foundAs[0] || '') : p[sortKey];
    list = list.slice().sort((a, b) => {
      const x = key(a), y = key(b);
      return (x < y ? -1 : x > y ? 1 : 0) * (sortDown ? -1 : 1);
    });
  }
  return list;
}
function names(list) { return el('div', {class: 'name'}, ...list.map(n => el('div', {text: shown(n)}))); }
function meshList(p) {
  const byMesh = new Map();
  for (const [mi, , g, l, m, i] of p.refs) {
    if (!byMesh.has(mi)) byMesh.set(mi, []);
    byMesh.get(mi).push('geom ' + g + ' lod ' + l + ' material ' + m + ' texture ' + i);
  }
  const box = el('details', {}, el('summary', {text: p.meshes + (p.meshes === 1 ? ' mesh' : ' meshes')}));
  box.addEventListener('toggle', () => {
    if (box.open && box.childElementCount === 1)
      box.append(el('ul', {}, ...[...byMesh].map(([mi, places]) =>
        el('li', {class: 'name', text: shown(DATA.meshes[mi]) + ': ' + places.join('; ')}))));
  }, {once: false});
  return box;
}
function draw() {
  const list = wanted();
  page = Math.min(page, Math.max(0, Math.ceil(list.length / PAGE) - 1));
  document.querySelector('#problems tbody').replaceChildren(...list.slice(page * PAGE, (page + 1) * PAGE).map(p =>
    el('tr', {'data-status': p.status},
       el('td', {class: statusClass[p.status], text: p.status}), el('td', {class: 'name', text: shown(p.path)}),
       el('td', {}, names(p.spellings)), el('td', {}, names(p.foundAs)),
       el('td', {class: 'n', text: String(p.references)}), el('td', {}, meshList(p)))));
  document.getElementById('shown').textContent = 'showing ' + list.length + ' of ' + problems.length + ' problems';
  pager(document.getElementById('pager'), list.length, PAGE, page, p => { page = p; draw(); });
}
document.querySelectorAll('#problems th').forEach(th => th.onclick = () => {
  sortDown = sortKey === th.dataset.key ? !sortDown : false;
  sortKey = th.dataset.key;
  document.querySelectorAll('#problems th').forEach(o => o.removeAttribute('aria-sort'));
  th.setAttribute('aria-sort', sortDown ? 'descending' : 'ascending');
  draw();
});
document.querySelectorAll('input.status').forEach(b => b.onchange = () => { page = 0; draw(); });
searchBox(q => { query = q; page = 0; draw(); });
document.getElementById('summary').textContent = 'meshes read ' + S.meshesRead + ', not read ' + S.meshesNotRead +
  '; references ' + S.references + ', paths ' + S.paths + ': found ' + S.found + ', case mismatches ' +
  S.caseMismatches + ', missing ' + S.missing + ', outside the roots ' + S.outside + '; empty texture slots ' +
  S.emptySlots + '; problems ' + problems.length +
  ', problem references ' + problems.reduce((n, p) => n + p.references, 0);
draw();
</script>
</body>
</html>
)page";

}  // namespace

// The result ends where the data must begin, so the caller appends its JSON directly, as
// listingHeader does with the "[" that listingFooter closes. reportPageEnd has to get the same
// page value: each script expects the ids of its own frame and its own shape of data.
std::string reportPageStart(ReportPage page) {
    std::string out(head);
    // The frame closes the head element and opens the body, so the style goes before it and the
    // data element after it.
    out.append(style).append(page == ReportPage::Materials ? materialsFrame : texturesFrame).append(dataStart);
    return out;
}

// Gives the pieces in the order the browser needs them: the data complete, then the helpers, then
// the code that uses them.
std::string reportPageEnd(ReportPage page) {
    std::string out(dataEnd);
    // commonScript opens the script element and the page's script closes it along with the
    // document, so the two must stay next to each other. DATA, el, shown, pager and searchBox are
    // in scope for the second because it is all one script.
    out.append(commonScript).append(page == ReportPage::Materials ? materialsScript : texturesScript);
    return out;
}

void appendPageJsonString(std::string& out, std::string_view bytes) {
    // out usually holds earlier rows already, so the pass starts at the new string and leaves what
    // came before untouched.
    const std::size_t start = out.size();
    appendJsonString(out, bytes);
    // Only inside its strings can a JSON text hold these characters.
    for (std::size_t at = start; at < out.size(); ++at) {
        const char c = out[at];
        // Comparing single bytes is enough, because in UTF-8 every byte of a longer character is
        // 0x80 or above and cannot be mistaken for one of these.
        if (c != '<' && c != '>' && c != '&') continue;
        const char* escaped = c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026";
        // This may move the buffer, so the loop keeps an index and reads out.size() anew each time
        // round instead of holding iterators.
        out.replace(at, 1, escaped);
        // Together with the loop's own step this passes the six characters just written: a '<' at
        // 10 becomes an escape in 10 to 15, and the scan goes on at 16.
        at += 5;
    }
}

}  // namespace morv
