// Browser tests of the web client with an answer of a million rows (a CSV
// file of three columns, made once for the whole file): the text of the
// "html" form is shown line by line up to its last line, which the browser's
// largest element height would cut off, and a jump there is drawn at once;
// the page of the "web" form shows its first rows, answers a key while it
// reads the rest, says how many rows there are and reaches the last one and
// any other through its bar, holding only the rows it shows.
// bench/server/page_show.mjs measures the same answers and the renderer's
// memory.
//
//   node million_test.mjs <velk binary>
//
// Exits non-zero when a check fails.
import fs from "node:fs";
import path from "node:path";
import { check, expect, expectEq, openStart, runSuite, waitFor } from "./harness.mjs";

const [velkBin] = process.argv.slice(2);
if (!velkBin) {
  console.error("usage: node million_test.mjs <velk binary>");
  process.exit(2);
}

const ROWS = 1000000;
// Liveness bounds, wide for a busy machine: the server's answer of a
// million rows; a jump in the html text and a key typed while the web page
// reads the rest (each takes some milliseconds: a jump used to freeze the
// page for 20 s, and a key for up to 8 s, then more the more rows were
// answered; the bounds only tell a page that answers from one that hangs,
// the times themselves are bench/server/page_show.mjs's to measure).
const ANSWER_MS = 300000;
const JUMP_MS = 15000;
const KEY_MS = 15000;

function fill(workdir) {
  const lines = new Array(ROWS + 1);
  lines[0] = "NR,NAME,WERT";
  for (let i = 1; i <= ROWS; i++) lines[i] = `${i},Name${i},${(i * 7919) % 1000003}`;
  fs.writeFileSync(path.join(workdir, "million.csv"), lines.join("\n") + "\n");
}

// Starts a run of million.csv in the form; resolves when the controls are
// enabled again.
async function runMillion(page, form) {
  await page.selectOption("#output-type", form);
  await page.selectOption("#meta", "normal");
  await page.fill("#velk", "million.csv");
  await page.click("#run_btn");
  await page.waitForFunction(() => !document.getElementById("run_btn").disabled, null, { timeout: ANSWER_MS });
}

// What the output view draws: its lines, where the first of them is, the
// screen's top and bottom and the view's scroll height.
const drawnLines = (page) => page.evaluate(() => {
  const v = document.getElementById("output-view");
  const d = v.querySelector(".lines");
  const box = v.getBoundingClientRect();
  return { lines: d.textContent.split("\n"), top: d.getBoundingClientRect().top, screenTop: box.top + v.clientTop,
           screenBottom: box.top + v.clientTop + v.clientHeight, scrollHeight: v.scrollHeight };
});

// The numbers NR of the rows whose lines are on the screen, in order.
function rowsOnScreen(view) {
  const nrs = [];
  view.lines.forEach((l, i) => {
    const y = view.top + i * 16;
    const m = /<td class="NR ZAHL TBT-F TBT">(\d+)<\/td>/.exec(l);
    if (m && y >= view.screenTop && y + 16 <= view.screenBottom) nrs.push(Number(m[1]));
  });
  return nrs;
}

async function runChecks(context, base) {
  const { page } = await openStart(context, base);

  await check("the html text of a million rows is drawn to its last line, every row reachable", async () => {
    await runMillion(page, "html");
    expect(await page.isVisible("#output-view"), "the output view is shown");
    let view = await drawnLines(page);
    expectEq(view.lines[0], "<html xmlns=\"http://www.w3.org/1999/xhtml\">", "the first line");
    expect(view.scrollHeight < 33554430, `the view stays below the largest element height: ${view.scrollHeight}`);
    // The scroll bar to its end: the last row and the page's end tag on the screen.
    const jump = await page.evaluate(async () => {
      const v = document.getElementById("output-view");
      const t0 = performance.now();
      v.scrollTop = v.scrollHeight;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));
      return performance.now() - t0;
    });
    console.log(`     jump to the end of the html text: ${jump.toFixed(0)} ms`);
    expect(jump < JUMP_MS, `the jump took ${jump.toFixed(0)} ms`);
    view = await drawnLines(page);
    expectEq(rowsOnScreen(view).pop(), ROWS, "the last row on the screen");
    const end = view.lines.lastIndexOf("</html>");
    expect(end >= 0 && view.top + (end + 1) * 16 <= view.screenBottom, "the page's end tag on the screen");
    // The thumb in the middle: the rows there, in order, one line each; a
    // turn of the wheel moves the text by its own pixels (25 lines, five
    // rows), not by the scroll bar's.
    await page.evaluate(async () => {
      const v = document.getElementById("output-view");
      v.scrollTop = (v.scrollHeight - v.clientHeight) / 2;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));
    });
    view = await drawnLines(page);
    const middle = rowsOnScreen(view);
    expect(middle.length > 3 && Math.abs(middle[0] - ROWS / 2) < 100, `the rows in the middle: ${middle}`);
    middle.forEach((nr, i) => expectEq(nr, middle[0] + i, "consecutive rows"));
    const box = await page.locator("#output-view").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 400);
    await waitFor(async () => rowsOnScreen(await drawnLines(page))[0] !== middle[0], "the wheel's move");
    expectEq(rowsOnScreen(await drawnLines(page))[0], middle[0] + 5, "the first row after a wheel turn of 400 px");
    // Ctrl+Home and Ctrl+End as a user presses them.
    await page.focus("#output-view");
    await page.keyboard.press("Control+Home");
    await waitFor(async () => {
      const v = await drawnLines(page);
      return v.top === v.screenTop && v.lines[0].startsWith("<html");
    }, "back at the first line");
    await page.keyboard.press("Control+End");
    await waitFor(async () => rowsOnScreen(await drawnLines(page)).pop() === ROWS, "the last row by Ctrl+End");
  });

  await check("the web page of a million rows answers keys, says how many rows there are and reaches every one", async () => {
    await runMillion(page, "web");
    const frameDoc = () => document.getElementById("directout").contentDocument;
    await page.waitForFunction(`(${frameDoc})().querySelectorAll("td").length > 100`);
    // A key typed into the editor while the page reads the rest.
    const key = await page.evaluate(async () => {
      const editor = document.getElementById("velk");
      editor.focus();
      editor.setSelectionRange(editor.value.length, editor.value.length);
      const t0 = performance.now();
      document.execCommand("insertText", false, " ");
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      return performance.now() - t0;
    });
    console.log(`     a key typed after the first rows: ${key.toFixed(0)} ms`);
    expect(key < KEY_MS, `the key took ${key.toFixed(0)} ms`);
    await page.waitForFunction(`(${frameDoc})().querySelector(".velk-rows")`, null, { timeout: ANSWER_MS });
    const frame = page.frame({ name: "directout" });
    const state = () => frame.evaluate(() => {
      const t = document.querySelectorAll("table")[1];
      const rows = Array.from(t.rows).slice(1);
      const seen = rows.filter((r) => {
        const b = r.getBoundingClientRect();
        return b.bottom > 0 && b.top < innerHeight;
      });
      const nr = (r) => Number(r.cells[0].textContent);
      return { bar: document.querySelector(".velk-rows span").textContent, first: nr(rows[0]), last: nr(rows[rows.length - 1]),
               seen: seen.map(nr), rowsInPage: document.getElementsByTagName("tr").length };
    });
    let s = await state();
    expectEq(s.bar, "Rows 1 to 500 of 1,000,000 shown; scrolling down shows more.", "the bar");
    expectEq(`${s.first}..${s.last}`, "1..500", "the rows shown");
    // The scheme table's six rows, the heading and the rows shown.
    expectEq(s.rowsInPage, 507, "the rows in the page");
    // Scrolled to the end of the rows shown: 500 more.
    await frame.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await waitFor(async () => (await state()).last === 1000, "500 more rows");
    expectEq((await state()).bar, "Rows 1 to 1,000 of 1,000,000 shown; scrolling down shows more.", "the bar");
    // The last rows, and a row by its number, through the bar.
    await frame.click(".velk-rows button >> text=last");
    s = await state();
    expectEq(s.bar, "Rows 999,501 to 1,000,000 of 1,000,000 shown.", "the bar at the end");
    expectEq(s.seen.pop(), ROWS, "the last row on the screen");
    await frame.fill(".velk-rows input", "419420");
    await frame.press(".velk-rows input", "Enter");
    s = await state();
    expectEq(`${s.first}..${s.last}`, "419420..419919", "the rows from row 419,420");
    expect(s.seen[0] === 419420 || s.seen[1] === 419420, `row 419,420 at the top: ${s.seen.slice(0, 3)}`);
    await frame.click(".velk-rows button >> text=previous");
    expectEq(`${(await state()).first}..${(await state()).last}`, "418920..419419", "the previous rows");
    await frame.click(".velk-rows button >> text=first");
    s = await state();
    expectEq(`${s.first}..${s.last}`, "1..500", "the first rows again");
    expect(s.rowsInPage < 2000, `the page holds the rows it shows: ${s.rowsInPage}`);
  });
}

runSuite(velkBin, fill, ({ context, base }) => runChecks(context, base)).catch((e) => {
  console.error(e);
  process.exit(1);
});
