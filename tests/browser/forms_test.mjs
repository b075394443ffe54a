// Browser tests of the HTML output forms: starts the velk server on a free
// port over a temporary working directory holding the example files, runs
// programs in the forms web, html, bild (the client's "image") and edit in
// headless Chromium, checks the tables and pictures in the pages, edits and
// saves a table, and checks that texts from data never run as script.
// Screenshots go into the build folder.
//
//   node forms_test.mjs <velk binary> <build dir>
//
// Exits non-zero when a check fails.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startVelk } from "./harness.mjs";

const [velkBin, buildDir] = process.argv.slice(2);
if (!velkBin || !buildDir) {
  console.error("usage: node forms_test.mjs <velk binary> <build dir>");
  process.exit(2);
}
const examplesDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "examples");

const failures = [];
let passed = 0;

async function check(name, fn) {
  try {
    await fn();
    passed++;
    console.log(`ok   ${name}`);
  } catch (e) {
    failures.push(name);
    console.log(`FAIL ${name}\n     ${String(e && e.stack ? e.stack : e).split("\n").join("\n     ")}`);
  }
}

function expect(cond, what) {
  if (!cond) throw new Error(what);
}

function expectEq(actual, wanted, what) {
  if (actual !== wanted) {
    throw new Error(`${what}: got ${JSON.stringify(actual)}, wanted ${JSON.stringify(wanted)}`);
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls a condition until it holds or the time is up; the time is a liveness
// bound, generous for a busy machine.
async function waitFor(fn, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// ------------------------------------------------------------ the server

// The server ends its header lines with a bare line feed, which Node's
// strict parser refuses, so the lenient one is used.
function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, { insecureHTTPParser: true }, (res) => {
      res.resume();
      res.on("end", () => resolve(res.statusCode));
      res.on("error", reject);
    }).on("error", reject);
  });
}

// ------------------------------------------------------------ programs

const example = (name) => fs.readFileSync(path.join(examplesDir, name), "utf8");

// A picture: a red series of five points, laid out by the client's picture
// directive (the tag COLL11 drawn as "svg"), carried in the result itself.
const PICTURE_PROGRAM =
  "(((255, 0, 0) tag0 RGB), [0, 0 50, 25 100, 50 150, 75 200, 100]) tag0 COLL11, " +
  "(<TAB!\nSELECT,TYPE,STYLEl m\nCOLL11 svg\n!TAB> tag0 FORMAT)";

// Texts that would run as script if they reached the page as markup.
const SCRIPT_TEXT = "<script>alert(1)</script>";
const HANDLER_TEXT = "<img src=x onerror=alert(2)>";
const HOSTILE_PROGRAM = `"${SCRIPT_TEXT}", "${HANDLER_TEXT}", "it's \\"quoted\\" & more"`;

// ------------------------------------------------------------ helpers

// Collects the dialogs a page shows and accepts them.
function watchDialogs(page) {
  const seen = [];
  page.on("dialog", async (d) => {
    seen.push(d.message());
    await d.accept();
  });
  return seen;
}

async function openStart(context, base) {
  const page = await context.newPage();
  const dialogs = watchDialogs(page);
  await page.goto(`${base}/web/index.html`);
  await page.waitForFunction(() => document.getElementById("velk") !== null);
  return { page, dialogs };
}

async function runProgram(page, program, { output = "web", meta = "normal" } = {}) {
  await page.selectOption("#output-type", output);
  await page.selectOption("#meta", meta);
  await page.setChecked("#autoclear", true);
  await page.fill("#velk", program);
  await page.click("#run_btn");
  await page.waitForFunction(() => !document.getElementById("run_btn").disabled);
}

// Opens the answer page of a form run in `page`, as the client's hidden
// form posts it (the road of the image view and of result pages).
async function openFormRun(page, base, form, meta, program) {
  // The start page asks the server at once whether saving is locked; leaving
  // it before that answer arrives aborts the request, which the page reports
  // in a dialog.
  await page.goto(`${base}/web/index.html`, { waitUntil: "networkidle" });
  await Promise.all([page.waitForNavigation(), page.evaluate((value) => {
    const f = document.getElementById("hiddenvelkform");
    f.target = "_self";
    document.getElementById("hiddenvelk").value = value;
    f.submit();
  }, `${form}\n80\n${meta}\n${program}`)]);
}

// The texts of the data cells of the outermost table in a frame or page.
function cellTexts(frame) {
  return frame.evaluate(() => Array.from(document.querySelectorAll("td"), (td) => td.textContent));
}

// Size and non-white pixels of the first img of a frame or page.
function pictureOf(frame) {
  return frame.evaluate(async () => {
    const img = document.querySelector("img");
    if (!img) return null;
    if (!img.complete) await new Promise((r) => { img.onload = r; img.onerror = r; });
    const c = document.createElement("canvas");
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const painted = [];
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] !== 255 || d[i + 1] !== 255 || d[i + 2] !== 255) {
        const p = i / 4;
        painted.push(`${p % c.width},${Math.floor(p / c.width)}=${d[i]},${d[i + 1]},${d[i + 2]}`);
      }
    }
    return { w: img.naturalWidth, h: img.naturalHeight, painted };
  });
}

// ------------------------------------------------------------ the tests

async function main() {
  const workdir = fs.mkdtempSync(path.join(os.tmpdir(), "velk-forms-"));
  for (const f of fs.readdirSync(examplesDir)) fs.copyFileSync(path.join(examplesDir, f), path.join(workdir, f));
  fs.mkdirSync(buildDir, { recursive: true });

  const { server, base, log } = await startVelk(velkBin, workdir);

  let browser = null;
  try {
    expectEq(await get(`${base}/web/index.html`), 200, "the start page");
    browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
    });
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    // Waits in the page are liveness bounds: generous for a busy machine.
    context.setDefaultTimeout(60000);
    await runChecks(context, base, workdir);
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

async function runChecks(context, base, workdir) {
  const { page, dialogs } = await openStart(context, base);

  await check("web: the example with a sum shows its table in the frame", async () => {
    await runProgram(page, example("summe.velk"), { output: "web", meta: "normal" });
    expect(await page.isVisible("#direct") && !(await page.isVisible("#output")), "frame shown");
    expectEq((await page.inputValue("#outputmeta")).trim(), "LAND,EINW m", "meta part: the root scheme");
    const frame = page.frame({ name: "directout" });
    const cells = await cellTexts(frame);
    // The scheme table, then the data: three countries with their sums.
    expect(cells.join("|").includes("AT|1982097|DE|7004768|FR|2635955"), `cells: ${cells.join("|")}`);
    expectEq(await frame.evaluate(() => document.querySelectorAll("hr").length), 1, "rule between the tables");
    expectEq(await frame.evaluate(() => document.querySelector("table.TBTM") !== null), true, "set table class");
    await page.screenshot({ path: path.join(buildDir, "browser_forms_web.png") });
  });

  await check("html: the example reading a table file is a page of its own", async () => {
    await runProgram(page, example("tabellen.velk"), { output: "html", meta: "both" });
    const text = await page.inputValue("#output");
    expect(text.startsWith('<html xmlns="http://www.w3.org/1999/xhtml">'), `page text: ${text.slice(0, 80)}`);
    const p2 = await context.newPage();
    const seen = watchDialogs(p2);
    await openFormRun(p2, base, "html", "both", example("tabellen.velk"));
    expectEq(await p2.title(), "output", "title");
    const headings = await p2.evaluate(() => Array.from(document.querySelectorAll("th"), (th) => th.textContent));
    expectEq(headings.join(","), "STADT,LAND,EINW", "heading cells");
    const cells = await cellTexts(p2);
    expectEq(cells.length, 18, "six rows of three cells");
    expectEq(cells.slice(0, 3).join(","), "Berlin,DE,3664088", "first row");
    expect(cells.includes("München"), "text beyond ASCII arrives whole");
    expectEq(seen.length, 0, "no dialogs");
    await p2.screenshot({ path: path.join(buildDir, "browser_forms_html.png") });
    await p2.close();
  });

  await check("image: a picture program draws its points in the frame", async () => {
    await page.selectOption("#output-type", "bild");
    await page.evaluate((program) => {
      // The road of the image view: the form run into the frame.
      fresh_frame();
      show_frame_view();
      document.getElementById("hiddenvelk").value = "html\n80\nnormal\n" + program;
      document.getElementById("hiddenvelkform").submit();
    }, PICTURE_PROGRAM);
    const frame = await waitFor(async () => {
      const f = page.frame({ name: "directout" });
      return f && f.url().endsWith("/calc_direct.cgi") && (await f.$("img")) ? f : null;
    }, "the picture page");
    const pic = await pictureOf(frame);
    expectEq(`${pic.w}x${pic.h}`, "800x401", "picture size");
    // x spans 200 and y 100; with the margin of one per cent the points fall
    // at columns 0, 198, 396, 594, 792 and rows 400, 301, 202, 103, 4.
    expectEq(pic.painted.join(" "),
             "792,4=255,0,0 594,103=255,0,0 396,202=255,0,0 198,301=255,0,0 0,400=255,0,0", "painted pixels");
    await page.screenshot({ path: path.join(buildDir, "browser_forms_image.png") });
  });

  await check("edit: a changed cell is saved as .xml and loads back changed", async () => {
    const edit = await context.newPage();
    const seen = watchDialogs(edit);
    await openFormRun(edit, base, "edit", "normal", example("edit.velk"));
    await edit.waitForFunction(() => document.body.isContentEditable);
    expectEq(await edit.evaluate(() => document.querySelector("#table th").textContent), "LAENDER_STAEDTE", "root heading");
    const cells = await edit.evaluate(() => Array.from(document.querySelectorAll("#table td td"), (c) => c.textContent.trim()));
    expect(cells.includes("Hamburg") && cells.includes("1852478"), `data cells: ${cells.join("|")}`);
    await edit.screenshot({ path: path.join(buildDir, "browser_forms_edit.png") });

    // Hamburg becomes Bremen; the file name becomes changed.xml.
    const selectText = (sel, text) => edit.evaluate(([s, t]) => {
      const el = Array.from(document.querySelectorAll(s)).find((c) => c.textContent.trim() === t);
      const r = document.createRange();
      r.selectNodeContents(el.firstChild);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    }, [sel, text]);
    await selectText("#table td", "Hamburg");
    await edit.keyboard.type("Bremen");
    await selectText("#filename", "noname.xml");
    await edit.keyboard.type("changed.xml");
    await edit.click('input[type="button"]');
    await waitFor(() => seen.length > 0, "the save answer");
    expectEq(seen[0], "wrote changed.xml", "save answer");
    const xml = fs.readFileSync(path.join(workdir, "changed.xml"), "utf8");
    expect(xml.includes("Bremen") && !xml.includes("Hamburg"), `saved XML: ${xml}`);
    await edit.close();

    await runProgram(page, "changed.xml", { output: "tab", meta: "no" });
    const data = await page.inputValue("#output");
    expect(/Bremen +DE +1852478/.test(data) && !data.includes("Hamburg"), `loaded table: ${data}`);
  });

  await check("texts holding markup show as text and never run", async () => {
    dialogs.length = 0;
    await runProgram(page, HOSTILE_PROGRAM, { output: "web", meta: "both" });
    const frame = page.frame({ name: "directout" });
    const cells = await cellTexts(frame);
    expectEq(cells.join("|"), `${SCRIPT_TEXT}|${HANDLER_TEXT}|it's "quoted" & more`, "cells in the web view");
    expectEq(await frame.evaluate(() => document.querySelectorAll("td script, td img").length), 0, "no elements made");

    const p2 = await context.newPage();
    const seen = watchDialogs(p2);
    await openFormRun(p2, base, "html", "no", HOSTILE_PROGRAM);
    expectEq((await cellTexts(p2)).join("|"), `${SCRIPT_TEXT}|${HANDLER_TEXT}|it's "quoted" & more`,
             "cells of the form run's page");
    expectEq(await p2.evaluate(() => document.querySelectorAll("td script, td img").length), 0, "no elements made");
    await openFormRun(p2, base, "edit", "no", HOSTILE_PROGRAM);
    expect((await cellTexts(p2)).includes(SCRIPT_TEXT), "the edit page shows the text");
    await sleep(200);
    expectEq([...dialogs, ...seen].join("|"), "", "no script ran");
    await p2.screenshot({ path: path.join(buildDir, "browser_forms_escaped.png") });
    await p2.close();
  });
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
