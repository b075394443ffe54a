// What the browser tests share: named checks that are counted and reported,
// the velk server started on a free port over a temporary working
// directory, headless Chromium, dialogs collected, and waiting for a
// condition.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const failures = [];
let passed = 0;

// Runs one named check; a failure is reported and counted, the next check runs.
export async function check(name, fn) {
  try {
    await fn();
    passed++;
    console.log(`ok   ${name}`);
  } catch (e) {
    failures.push(name);
    console.log(`FAIL ${name}\n     ${String(e && e.stack ? e.stack : e).split("\n").join("\n     ")}`);
  }
}

export function expect(cond, what) {
  if (!cond) throw new Error(what);
}

export function expectEq(actual, wanted, what) {
  if (actual !== wanted) {
    throw new Error(`${what}: got ${JSON.stringify(actual)}, wanted ${JSON.stringify(wanted)}`);
  }
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls a condition until it holds (its value is returned) or the time is
// up; the time is a liveness bound, generous for a busy machine.
export async function waitFor(fn, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await pause(20);
  }
}

// Collects the messages of the dialogs a page shows. A dialog is accepted
// unless `answers.dismiss` is set when it comes.
export function watchDialogs(page) {
  const seen = [];
  seen.dismiss = false;
  page.on("dialog", async (d) => {
    seen.push(d.type() === "beforeunload" ? "(beforeunload)" : d.message());
    if (seen.dismiss) await d.dismiss();
    else await d.accept();
  });
  return seen;
}

// A port that is free now; another process may take it before velk does
// (startVelk chooses again then).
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

// Starts velk over `workdir` on a port the system chooses and resolves,
// once its start line says that it listens, to { server, port, base, log }
// (log () is its console so far). A port that another process took between
// its choice and the start (suites run side by side under ctest -j) is
// chosen anew; any other failure to start is thrown.
export async function startVelk(velkBin, workdir) {
  for (let attempt = 0; attempt < 50; attempt++) {
    const port = await freePort();
    const server = spawn(velkBin, ["-p", String(port), "-d", workdir], { stdio: ["ignore", "pipe", "pipe"] });
    let log = "";
    const listening = await new Promise((resolve) => {
      server.stdout.on("data", (d) => {
        log += d;
        if (log.includes("Server running on port")) resolve(true);
      });
      server.stderr.on("data", (d) => { log += d; });
      server.once("close", () => resolve(false));
    });
    if (listening) return { server, port, base: `http://127.0.0.1:${port}`, log: () => log };
    if (!log.includes("Address already in use")) throw new Error(`velk did not start: ${log}`);
  }
  throw new Error("velk found no free port");
}

// A GET request; the server ends its header lines with a bare line feed,
// which Node's strict parser refuses, so the lenient one is used.
function getStatus(url) {
  return new Promise((resolve, reject) => {
    http.get(url, { insecureHTTPParser: true }, (res) => {
      res.resume();
      res.on("end", () => resolve(res.statusCode));
      res.on("error", reject);
    }).on("error", reject);
  });
}

// Starts velk over a fresh working directory (filled by `fill(dir)`) and
// headless Chromium, runs `body({ context, base, workdir })`, and stops both.
// Exits non-zero when a check failed.
export async function runSuite(velkBin, fill, body) {
  const workdir = fs.mkdtempSync(path.join(os.tmpdir(), "velk-browser-"));
  fill(workdir);
  const { server, base, log } = await startVelk(velkBin, workdir);
  let browser = null;
  try {
    expectEq(await getStatus(`${base}/web/index.html`), 200, "the start page");
    // Playwright gives the browser a new profile of its own.
    browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run"],
    });
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    // Waits in the page are liveness bounds: generous for a busy machine.
    context.setDefaultTimeout(60000);
    await body({ context, base, workdir });
  } finally {
    if (browser) await browser.close();
    server.kill("SIGTERM");
    fs.rmSync(workdir, { recursive: true, force: true });
  }
  if (failures.length) {
    console.log(`\n${failures.length} failed, ${passed} passed:\n  ${failures.join("\n  ")}`);
    console.log(`--- server output (last lines)\n${log().split("\n").slice(-20).join("\n")}`);
    process.exit(1);
  }
  console.log(`\nall ${passed} checks passed`);
}

// The start page, ready to be used.
export async function openStart(context, base) {
  const page = await context.newPage();
  const dialogs = watchDialogs(page);
  // Waits for the page's question whether saving is locked.
  await page.goto(`${base}/web/index.html`, { waitUntil: "networkidle" });
  return { page, dialogs };
}

// Runs a program on the start page and waits until the controls are enabled again.
export async function runProgram(page, program, { output = "tab", meta = "normal", autoclear = true } = {}) {
  await page.selectOption("#output-type", output);
  await page.selectOption("#meta", meta);
  await page.setChecked("#autoclear", autoclear);
  await page.fill("#velk", program);
  await page.click("#run_btn");
  await page.waitForFunction(() => !document.getElementById("run_btn").disabled);
}

// Opens the answer page of a form run in `page`, as the client's hidden
// form posts it (the road of the image view and of result pages).
export async function openFormRun(page, base, form, meta, program) {
  await page.goto(`${base}/web/index.html`, { waitUntil: "networkidle" });
  await Promise.all([page.waitForNavigation(), page.evaluate((value) => {
    const f = document.getElementById("hiddenvelkform");
    f.target = "_self";
    document.getElementById("hiddenvelk").value = value;
    f.submit();
  }, `${form}\n80\n${meta}\n${program}`)]);
}
