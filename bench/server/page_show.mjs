// Times the web client with a large answer: how long the server takes to
// answer a run over a table of ROWS rows, and how long the start page then
// takes to show that answer, per output form, in headless Chromium. Also
// prints the longest task of the page while it shows the answer (the time
// the page does not react), the longest after the first rows are shown,
// how long one key typed into the program editor takes afterwards, a jump
// to the end and the renderer's memory.
//
//   node bench/server/page_show.mjs [ROWS [BUILD_DIR [FORM ...]]]
//     (default 100000 build tab json web; html is a form too, and
//     1000000 the size of the issue the client was measured at)
//
// "shown" runs from the click on "run" until the answer is on the screen
// (for "web": its first rows in the frame), so it holds the server's time
// too; "page only" is the difference. "complete" runs until the page has
// the whole answer (a "web" page read to its end). "after" is the longest
// task from the first rows on. "key" is one key typed into the program
// editor right after the answer is shown. "jump" goes to the end of the
// answer and draws it: the output view scrolled to its end, or the last
// rows of the web page's table by its bar. "renderer MB" is the resident
// memory of the page's renderer processes once the answer is complete, the
// jump done and the garbage collected (the largest of the runs), "nodes" the elements and texts of the page and its frame
// then (the rows shown, not the rows answered).
//
// The client's goals for 100,000 rows, which the browser tests
// (tests/browser/data_test.mjs) no longer hold to the clock: "page only"
// within 1 s in the text forms and 3 s in "web", no task longer than 1 s;
// for 1,000,000 rows no task over 1 s after the first rows and no jump
// over 1 s. Each row prints its goals beside the figures. The figures
// depend on the machine's load: print it beside them (uptime).
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const { chromium } = await import(path.join(here, "..", "..", "tests", "browser", "node_modules", "playwright-core", "index.mjs"));

const args = process.argv.slice(2);
const rows = Number(args[0] || 100000);
const build = args[1] || path.join(here, "..", "..", "build");
const forms = args.length > 2 ? args.slice(2) : ["tab", "json", "web"];
const velk = path.join(build, "velk");
const REPEAT = 3;

if (!fs.existsSync(velk)) {
  console.error(`no velk at ${velk}: build first`);
  process.exit(1);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// One request; the server ends its header lines with a bare line feed, so
// the lenient parser is used.
function request(port, urlPath, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, path: urlPath, method: body === null ? "GET" : "POST",
                               headers: body === null ? {} : { "Content-Length": Buffer.byteLength(body) },
                               insecureHTTPParser: true }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString() }));
      res.on("error", reject);
    });
    req.on("error", reject);
    if (body !== null) req.write(body);
    req.end();
  });
}

async function waitForServer(port, server) {
  const end = Date.now() + 10000;
  for (;;) {
    if (server.exitCode !== null) throw new Error(`velk ended with ${server.exitCode}`);
    try {
      if ((await request(port, "/web/index.html", null)).status === 200) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > end) throw new Error("the server did not answer");
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A table of cities: a word, a country word and a number per row, in the
// aligned columns of a .tab file.
function writeTable(file, n) {
  const out = ["<META!\nTABMENT ! STADT,LAND,EINW l\nSTADT ! WORT\nLAND ! WORT\nEINW ! ZAHL\n!META>\n" +
               "STADT       ,LAND ,EINW l\n\n"];
  for (let i = 0; i < n; i++) {
    out.push(`Stadt${i}`.padEnd(13) + `L${i % 97}`.padEnd(6) + `${(i * 7919) % 1000003}\n`);
  }
  fs.writeFileSync(file, out.join(""));
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Server time of one run: the whole answer received, in ms.
async function serverTime(port, form, program) {
  const times = [];
  let bytes = 0;
  for (let i = 0; i < REPEAT; i++) {
    const t0 = performance.now();
    const r = await request(port, "/web/calc.cgi", `${form}\n80\nnormal\n${program}`);
    times.push(performance.now() - t0);
    bytes = r.body.length;
  }
  return { ms: median(times), bytes };
}

// The resident memory of the browser's renderer processes, in MB, after a
// garbage collection (what the page keeps, not what it has dropped), and
// the DOM nodes of the page (its frame's included).
async function rendererMemory(browserSession, pageSession) {
  await pageSession.send("HeapProfiler.collectGarbage");
  const { processInfo } = await browserSession.send("SystemInfo.getProcessInfo");
  let kb = 0;
  for (const p of processInfo.filter((x) => x.type === "renderer")) {
    try {
      const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${p.id}/status`, "utf8"));
      if (m) kb += Number(m[1]);
    } catch {
      // the process has ended
    }
  }
  const { nodes } = await pageSession.send("Memory.getDOMCounters");
  return { mb: kb / 1024, nodes };
}

// Page time of one run: click to the answer on the screen (for "web" its
// first rows in the frame), one key typed into the editor right after that
// (while a "web" page may still be read), the time until a "web" page is
// read completely, the longest task of the page meanwhile and after the
// first rows, and a jump to the answer's end.
async function pageTime(page, form, program) {
  await page.selectOption("#output-type", form);
  await page.fill("#velk", program);
  return page.evaluate(async (web) => {
    const tasks = [];
    const obs = new PerformanceObserver((l) => l.getEntries().forEach((e) => tasks.push(e)));
    obs.observe({ type: "longtask" });
    const tick = () => new Promise((r) => setTimeout(r, 1));
    const nextFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const frameDoc = () => {
      const f = document.getElementById("directout");
      const d = f && f.contentDocument;
      return d && d.querySelector("td") ? d : null;
    };
    const t0 = performance.now();
    document.getElementById("run_btn").click();
    while (document.getElementById("run_btn").disabled) await tick();
    if (web) while (!frameDoc()) await tick();
    await nextFrame();
    const shown = performance.now() - t0;
    // One key into the editor, until the frame that shows it.
    const editor = document.getElementById("velk");
    editor.focus();
    editor.setSelectionRange(editor.value.length, editor.value.length);
    const k0 = performance.now();
    document.execCommand("insertText", false, " ");
    await nextFrame();
    const key = performance.now() - k0;
    if (web) while (frameDoc().readyState !== "complete") await tick();
    await nextFrame();
    const complete = performance.now() - t0;
    // The end of the answer: the web table's last rows by its bar, or the
    // output view (the text area for a short text) scrolled to its end.
    const j0 = performance.now();
    if (web) {
      const last = Array.from(frameDoc().querySelectorAll(".velk-rows button")).find((b) => b.textContent === "last");
      if (last) last.click();
      else frameDoc().defaultView.scrollTo(0, frameDoc().documentElement.scrollHeight);
    } else {
      const view = document.getElementById("output-view");
      const area = view.style.display === "none" ? document.getElementById("output") : view;
      area.scrollTop = area.scrollHeight;
    }
    await nextFrame();
    await nextFrame();
    const jump = performance.now() - j0;
    obs.takeRecords().forEach((e) => tasks.push(e));
    obs.disconnect();
    const longest = (from) => Math.max(0, ...tasks.filter((e) => e.startTime >= from).map((e) => e.duration));
    return { shown, complete, longest: longest(0), after: longest(t0 + shown), key, jump };
  }, form === "web");
}

async function main() {
  const workdir = fs.mkdtempSync(path.join(os.tmpdir(), "velk-page-bench-"));
  writeTable(path.join(workdir, "big.tab"), rows);
  const port = await freePort();
  const server = spawn(velk, ["-p", String(port), "-d", workdir], { stdio: "ignore" });
  let browser = null;
  try {
    await waitForServer(port, server);
    browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run"],
    });
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    const browserSession = await browser.newBrowserCDPSession();
    const pageSession = await page.context().newCDPSession(page);
    page.on("dialog", (d) => d.dismiss());
    await page.goto(`http://127.0.0.1:${port}/web/index.html`, { waitUntil: "networkidle" });
    const programs = [["big.tab", `a table file of ${rows} rows`], [`1 .. ${rows}`, `1 .. ${rows}`]];
    console.log(`rows ${rows}; times in ms (median of ${REPEAT} for the server, of ${REPEAT} page runs); ` +
                `load average ${os.loadavg().map((x) => x.toFixed(1)).join(" ")} on ${os.cpus().length} cores`);
    console.log("form  program                        answer bytes  server   shown  page only  complete  longest task" +
                "  after   key  jump  renderer MB     nodes  goals (page only, longest task)");
    for (const form of forms) {
      for (const [program, what] of programs) {
        const s = await serverTime(port, form, program);
        const runs = [];
        let memory = null;
        for (let i = 0; i < REPEAT; i++) {
          runs.push(await pageTime(page, form, program));
          const m = await rendererMemory(browserSession, pageSession);
          if (memory === null || m.mb > memory.mb) memory = m;
        }
        const med = (k) => median(runs.map((r) => r[k])).toFixed(0);
        const shown = median(runs.map((r) => r.shown));
        console.log(`${form.padEnd(5)} ${what.padEnd(30)} ${String(s.bytes).padStart(12)} ${s.ms.toFixed(0).padStart(7)} ` +
                    `${shown.toFixed(0).padStart(7)} ${(shown - s.ms).toFixed(0).padStart(10)} ` +
                    `${med("complete").padStart(9)} ${med("longest").padStart(13)} ${med("after").padStart(6)} ` +
                    `${med("key").padStart(5)} ${med("jump").padStart(5)} ${memory.mb.toFixed(0).padStart(12)} ` +
                    `${String(memory.nodes).padStart(9)}  ${form === "web" ? 3000 : 1000}, 1000`);
      }
    }
  } finally {
    if (browser) await browser.close();
    server.kill("SIGTERM");
    fs.rmSync(workdir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
