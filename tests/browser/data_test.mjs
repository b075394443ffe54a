// Browser tests of the web client with real amounts of data and of the
// pages that must not lose work or mislead: a 100,000-row answer in the
// text forms and in "web", the table editor's save and read-back, a table
// file opened for edit and saved after a run, every example run in the
// form its first comment names, the multi-diagram page without numbers and
// in a small frame, and the question before leaving a changed program or
// loading a file in its place.
//
//   node data_test.mjs <velk binary> <examples dir> <build dir>
//
// Exits non-zero when a check fails.
import fs from "node:fs";
import path from "node:path";
import {
  check, expect, expectEq, openFormRun, openStart, runProgram, runSuite, waitFor, watchDialogs,
} from "./harness.mjs";

const [velkBin, examplesDir, buildDir] = process.argv.slice(2);
if (!velkBin || !examplesDir || !buildDir) {
  console.error("usage: node data_test.mjs <velk binary> <examples dir> <build dir>");
  process.exit(2);
}

const ROWS = 100000;

// The page's own time to show a 100,000-row answer (from the answer's last
// byte to the frame that shows it), and its longest task (the time it did
// not react to the user). The client's goal, 1 s in the text forms and 3 s
// in "web" with no task over 1 s, is a speed figure that
// bench/server/page_show.mjs measures and prints. Here the times are only
// printed and bounded for liveness: before the page showed such answers in
// row-sized steps and without the backtracking error-line pattern, it took
// minutes; the bounds leave a busy machine ten times and more of what it
// takes.
const TEXT_FORM_MS = 20000;
const WEB_MS = 40000;
const LONGEST_TASK_MS = 20000;

// A table of cities in the aligned columns of a .tab file: a word, a
// country word and a number per row.
function bigTable(n) {
  const out = ["<META!\nTABMENT ! STADT,LAND,EINW l\nSTADT ! WORT\nLAND ! WORT\nEINW ! ZAHL\n!META>\n" +
               "STADT       ,LAND ,EINW l\n\n"];
  for (let i = 0; i < n; i++) out.push(`Stadt${i}`.padEnd(13) + `L${i % 97}`.padEnd(6) + `${i * 7}\n`);
  return out.join("");
}

// A table whose column ORT is a tuple of its own.
const PLACES_XML = `<?xml version="1.0" encoding="UTF-8" ?>
<!DOCTYPE ORTE [<!ELEMENT ORTE (STADT,ORT)*>
<!ELEMENT STADT (#PCDATA)>
<!ELEMENT ORT (PLZ,ORTSNAME)>
<!ELEMENT PLZ (#PCDATA)>
<!ELEMENT ORTSNAME (#PCDATA)>
]>
<ORTE>
  <STADT>Berlin</STADT>
  <ORT><PLZ>10115</PLZ><ORTSNAME>Mitte</ORTSNAME></ORT>
  <STADT>Paris</STADT>
  <ORT><PLZ>75001</PLZ><ORTSNAME>Louvre</ORTSNAME></ORT>
</ORTE>
`;

function fill(workdir) {
  for (const f of fs.readdirSync(examplesDir)) fs.copyFileSync(path.join(examplesDir, f), path.join(workdir, f));
  fs.writeFileSync(path.join(workdir, "big.tab"), bigTable(ROWS));
  fs.writeFileSync(path.join(workdir, "orte.xml"), PLACES_XML);
}

// Runs a program by a click on "run" and measures in the page: the time
// from the answer's last byte to the frame that shows it, the whole time
// from the click, and the longest task of the page until then (for "web"
// until the page in the frame is read to its end).
async function timedRun(page, form, program) {
  await page.selectOption("#output-type", form);
  await page.setChecked("#autoclear", true);
  await page.fill("#velk", program);
  const t = await page.evaluate(async () => {
    performance.clearResourceTimings();
    const tasks = [];
    const obs = new PerformanceObserver((l) => l.getEntries().forEach((e) => tasks.push(e.duration)));
    obs.observe({ type: "longtask" });
    const btn = document.getElementById("run_btn");
    const t0 = performance.now();
    btn.click();
    await new Promise((resolve) => {
      const o = new MutationObserver(() => { if (!btn.disabled) { o.disconnect(); resolve(); } });
      o.observe(btn, { attributes: true });
    });
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const shown = performance.now();
    const answer = performance.getEntriesByType("resource").find((e) => e.name.endsWith("/calc.cgi"));
    window.timedRunTasks = tasks;
    window.timedRunObserver = obs;
    return { page: shown - answer.responseEnd, total: shown - t0 };
  });
  return t;
}

// The longest task since the last timed run began.
async function longestTask(page) {
  return page.evaluate(() => {
    window.timedRunObserver.takeRecords().forEach((e) => window.timedRunTasks.push(e.duration));
    window.timedRunObserver.disconnect();
    return Math.max(0, ...window.timedRunTasks);
  });
}

// Whether the output area holds the data part of the server's answer.
const sameAsServer = (page, form, program) => page.evaluate(async ([f, p]) => {
  const a = await (await fetch("calc.cgi", { method: "POST", body: `${f}\n80\nnormal\n${p}` })).text();
  const i = a.indexOf("\n\n");
  return (i < 0 ? a : a.substring(i + 2)) === output_text();
}, [form, program]);
const frameOf = (page) => page.frame({ name: "directout" });

async function runChecks(context, base, workdir) {
  const { page, dialogs } = await openStart(context, base);

  await check("a 100,000-row answer is shown in the text forms", async () => {
    const cases = [
      ["tab", "big.tab"],
      ["json", "big.tab"],
      // One line of 700 kB, where the error-line pattern used to backtrack for minutes.
      ["json", `1 .. ${ROWS}`],
    ];
    for (const [form, program] of cases) {
      const t = await timedRun(page, form, program);
      const longest = await longestTask(page);
      const what = `${form} of ${program}`;
      console.log(`     ${what}: shown ${t.page.toFixed(0)} ms after the answer, ` +
                  `${t.total.toFixed(0)} ms after the click; longest task ${longest.toFixed(0)} ms`);
      expect(t.page < TEXT_FORM_MS, `${what} shown in ${t.page.toFixed(0)} ms, over ${TEXT_FORM_MS} ms`);
      expect(longest < LONGEST_TASK_MS, `${what}: the page was busy for ${longest.toFixed(0)} ms at a time`);
      expect(await sameAsServer(page, form, program), `${what}: the output is the answer's data part`);
    }
    // The tab answer has 100,000 lines: the view shows them, the text area is hidden.
    await runProgram(page, "big.tab");
    expect(await page.isVisible("#output-view") && !(await page.isVisible("#output")), "the output view is shown");
    // It draws the lines on the screen: the first ones, then the last ones.
    const view = await page.evaluate(async () => {
      const v = document.getElementById("output-view");
      const drawn = v.querySelector(".lines");
      const top = drawn.textContent.split("\n")[0];
      v.scrollTop = v.scrollHeight;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));
      const last = drawn.getBoundingClientRect();
      const box = v.getBoundingClientRect();
      return { top, scrollHeight: v.scrollHeight, lastText: drawn.textContent.split("\n").pop(),
               lastOnScreen: last.bottom <= box.bottom + 1 && last.bottom > box.top };
    });
    expect(/^Stadt0 +L0 +0$/.test(view.top), `first line of the view: ${view.top}`);
    expect(view.scrollHeight >= ROWS * 16, `the scroll height covers every line: ${view.scrollHeight}`);
    expect(view.lastOnScreen && view.lastText.startsWith(`Stadt${ROWS - 1} `), `last line at the end: ${view.lastText}`);
    // A short answer goes back into the text area.
    await runProgram(page, "1 + 2");
    expect(await page.isVisible("#output") && !(await page.isVisible("#output-view")), "the text area again");
    expectEq(await page.inputValue("#output"), "3", "short output");
  });

  await check("a 100,000-row answer in web shows its first rows, more as the page is scrolled", async () => {
    const t = await timedRun(page, "web", `1 .. ${ROWS}`);
    const frame = frameOf(page);
    const firstCells = await frame.evaluate(() =>
      Array.from(document.querySelectorAll("td")).slice(0, 4).map((c) => c.textContent.trim()));
    // The frame runs no scripts: its state is watched from the start page.
    const frameDoc = () => document.getElementById("directout").contentDocument;
    await page.waitForFunction(`(${frameDoc})().readyState === "complete"`, null, { timeout: WEB_MS });
    const longest = await longestTask(page);
    console.log(`     web of 1 .. ${ROWS}: first rows shown ${t.page.toFixed(0)} ms after the answer, ` +
                `${t.total.toFixed(0)} ms after the click; longest task ${longest.toFixed(0)} ms`);
    expect(t.page < WEB_MS, `web shown in ${t.page.toFixed(0)} ms, over ${WEB_MS} ms`);
    expect(longest < LONGEST_TASK_MS, `web: the page was busy for ${longest.toFixed(0)} ms at a time`);
    // The scheme table (TABMENT, ZAHLl), then the numbers from 1.
    expectEq(firstCells.join(","), "TABMENT,ZAHLl,1,2", "first cells");
    // The header row and 500 numbers are in the page, the other rows wait;
    // the table's bar says so.
    const rows = () => frame.evaluate(() => {
      const body = document.querySelectorAll("table")[1].rows;
      return { count: body.length, last: body[body.length - 1].textContent.trim(),
               bar: document.querySelector(".velk-rows span").textContent };
    });
    const before = await rows();
    expectEq(`${before.count} ${before.last}`, "501 500", "rows in the page, the last of them");
    expectEq(before.bar, "Rows 1 to 500 of 100,000 shown; scrolling down shows more.", "the bar");
    await frame.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await page.waitForFunction(`(${frameDoc})().querySelectorAll("table")[1].rows.length > 501`);
    const after = await rows();
    expectEq(`${after.count} ${after.last}`, "1001 1000", "scrolled to the end: the next 500 rows");
    expectEq(after.bar, "Rows 1 to 1,000 of 100,000 shown; scrolling down shows more.", "the bar");
  });

  await check("the error line is the one the pattern .*Zeile: (\\d+).* names", async () => {
    const same = await page.evaluate(() => {
      const texts = [
        "", "no line", "* [x] in program Zeile: 3\n", "a Zeile: 2 b Zeile: 7 c\nZeile: 9",
        "Zeile: x Zeile: 4", "first\nZeile: 12345 and Zeile: 6\r\nZeile: 8", "a\rZeile: 5\u2028Zeile: 6",
        "Zeile:  3\nZeile: 0", "xZeile: 41y", "Zeile: 7" + "-".repeat(1000),
      ];
      const byPattern = (t) => { const m = /.*Zeile: (\d+).*/.exec(t); return m ? parseInt(m[1], 10) : 0; };
      return texts.map((t) => [JSON.stringify(t).slice(0, 40), error_line_number(t), byPattern(t)]);
    });
    for (const [t, got, want] of same) expectEq(got, want, `line of ${t}`);
  });

  await check("the table editor saves edited, added and deleted rows that read back", async () => {
    const edit = await context.newPage();
    const seen = watchDialogs(edit);
    await openFormRun(edit, base, "edit", "normal", "staedte.tab");
    await edit.waitForFunction(() => document.body.isContentEditable);
    const cell = (text) => edit.evaluate((t) => {
      const td = Array.from(document.querySelectorAll("#table td td")).find((c) => c.textContent.trim() === t);
      putCaret(td);
      return td !== undefined;
    }, text);
    // Berlin becomes Bonn.
    await edit.evaluate(() => {
      const td = Array.from(document.querySelectorAll("#table td td")).find((c) => c.textContent === "Berlin");
      const r = document.createRange();
      r.selectNodeContents(td.firstChild);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    });
    await edit.keyboard.type("Bonn");
    // Lyon goes; a row after Wien gets a city name and nothing else.
    expect(await cell("Lyon"), "the row of Lyon");
    await edit.keyboard.press("Control+Delete");
    expect(await cell("Wien"), "the row of Wien");
    await edit.keyboard.press("Control+ArrowDown");
    await edit.keyboard.type("Oslo");
    await edit.evaluate(() => {
      const el = document.getElementById("filename");
      el.textContent = "staedte_neu.xml";
    });
    await edit.click('input[type="button"]');
    await waitFor(() => seen.length > 0, "the save answer");
    // The new row's cells left empty are saved without a value: their
    // columns become optional, keeping their types, and the question says so.
    await waitFor(() => seen.length > 1, "the question and the save answer");
    expectEq(seen.join("|"), "The column LAND becomes optional: an empty cell is saved without a value; its values " +
             "keep the type WORT.\nThe column EINW becomes optional: an empty cell is saved without a value; its " +
             "values keep the type ZAHL.\nSave all the same?|wrote staedte_neu.xml",
             "a new file is saved after the question");
    const saved = fs.readFileSync(path.join(workdir, "staedte_neu.xml"), "utf8");

    await runProgram(page, "staedte_neu.xml");
    expectEq(await page.inputValue("#output"),
             "Bonn    DE     3664088\nHamburg DE     1852478\nMünchen DE     1488202\nParis   FR     2113705\n" +
             "Wien    AT     1982097\nOslo", "the saved table read back");

    // Saving again asks first: no means the file stays as it was.
    seen.length = 0;
    seen.dismiss = true;
    await edit.evaluate(() => {
      const td = Array.from(document.querySelectorAll("#table td td")).find((c) => c.textContent.trim() === "Oslo");
      td.insertBefore(document.createTextNode("x"), td.firstChild);
    });
    await edit.evaluate(() => save());
    expectEq(seen.join("|"), 'Overwrite "staedte_neu.xml" ?', "the question");
    expectEq(fs.readFileSync(path.join(workdir, "staedte_neu.xml"), "utf8"), saved, "file kept on no");
    seen.length = 0;
    seen.dismiss = false;
    await edit.evaluate(() => save());
    expectEq(seen.join("|"), 'Overwrite "staedte_neu.xml" ?|wrote staedte_neu.xml', "question and save");
    expect(fs.readFileSync(path.join(workdir, "staedte_neu.xml"), "utf8").includes("xOslo"), "file written on yes");
    await edit.close();
  });

  await check("a new row whose nested table was never opened is saved as an empty one", async () => {
    const edit = await context.newPage();
    const seen = watchDialogs(edit);
    await openFormRun(edit, base, "edit", "normal", "orte.xml");
    await edit.waitForFunction(() => document.body.isContentEditable);
    await edit.evaluate(() => {
      putCaret(Array.from(document.querySelectorAll("#table td td")).find((c) => c.textContent.trim() === "Paris"));
    });
    await edit.keyboard.press("Control+ArrowDown");
    await edit.keyboard.type("Oslo");
    await edit.evaluate(() => { document.getElementById("filename").textContent = "orte_neu.xml"; });
    await edit.click('input[type="button"]');
    await waitFor(() => seen.length > 1, "the question and the save answer");
    expectEq(seen.join("|"), "The column PLZ becomes optional: an empty cell is saved without a value; its values " +
             "keep the type ZAHL.\nThe column ORTSNAME becomes optional: an empty cell is saved without a value; its " +
             "values keep the type WORT.\nSave all the same?|wrote orte_neu.xml", "save answer");
    await edit.close();
    await runProgram(page, "orte_neu.xml");
    expectEq(await page.inputValue("#output"),
             "Berlin 10115 Mitte\nParis  75001 Louvre\nOslo", "read back");
  });

  await check("a table file opened for edit is saved under its name after a run", async () => {
    await page.click("#load_btn");
    await page.selectOption("#load_dir_select", "xml");
    await page.evaluate(() => { document.getElementById("openForEdit").checked = true; });
    await page.click("#files a >> text=laender_staedte.xml");
    await page.waitForFunction(() => document.getElementById("velk").value.startsWith("<?xml"));
    expectEq(await page.inputValue("#filename"), "laender_staedte.xml", "file name field");
    const changed = (await page.inputValue("#velk")).replace("Hamburg", "Bremen");
    await page.fill("#velk", changed);
    // A run in between (here of the opened text itself).
    await page.click("#run_btn");
    await page.waitForFunction(() => !document.getElementById("run_btn").disabled);
    dialogs.length = 0;
    await page.evaluate(() => save());
    expectEq(dialogs.join("|"), 'Overwrite "laender_staedte.xml" ?|wrote the file "laender_staedte.xml"',
             "saved under its name");
    expectEq(fs.readFileSync(path.join(workdir, "laender_staedte.xml"), "utf8"), changed, "file content");
    await page.evaluate(() => { document.getElementById("openForEdit").checked = false; });
    await runProgram(page, "laender_staedte.xml");
    expect((await page.inputValue("#output")).includes("Bremen  DE    1852478"), "the changed table runs");
  });

  await check("every example runs in the form its first comment names and shows what it says", async () => {
    const offered = await page.$$eval("#output-type option:not([disabled])", (os) => os.map((o) => [o.textContent, o.value]));
    const valueOf = Object.fromEntries(offered);
    // What each example's first comment promises, by the form it names.
    const shows = {
      "hallo.velk": { tab: async () => {
        expectEq(await page.inputValue("#output"), "3", "hallo: 3");
        expectEq((await page.inputValue("#outputmeta")).trim(), "ZAHL", "hallo: its type");
      } },
      "summe.velk": {
        web: async () => {
          const cells = await frameOf(page).evaluate(() =>
            Array.from(document.querySelectorAll("td"), (c) => c.textContent.trim()).join(" "));
          expect(cells.includes("AT 1982097 DE 7004768 FR 2635955"), `summe: sums in the page: ${cells}`);
        },
        tab: async () => expectEq(await page.inputValue("#output"), "AT    1982097\nDE    7004768\nFR    2635955", "summe"),
      },
      "tabellen.velk": { tab: async () => {
        expectEq((await page.inputValue("#output")).split("\n").length, 6, "tabellen: six cities");
      } },
      "edit.velk": { tab: async () => {
        const out = await page.inputValue("#output");
        expect(out.split("\n").length === 6 && out.startsWith("Berlin"), `edit: six cities: ${out}`);
      } },
      "fehler.velk": { tab: async () => {
        expect((await page.inputValue("#output")).includes("Zeile: 5"), "fehler: line 5 named");
        const marked = await page.evaluate(() => {
          const e = document.getElementById("velk");
          return e.value.substring(e.selectionStart, e.selectionEnd);
        });
        expectEq(marked, "\n3 myop.nope", "fehler: line 5 marked");
      } },
      "bild.velk": { image: async () => {
        await waitFor(async () => {
          const f = frameOf(page);
          return f && f.url().endsWith("/calc_direct.cgi") && (await f.$("img"));
        }, "bild: the picture");
      } },
      "diagramm.velk": {
        "multip.diagram": async () => {
          const f = await waitFor(async () => page.frames().find((x) => x.url().endsWith("chart2022/pie.html")),
                                  "diagramm: the chart frame");
          await f.waitForFunction(() => typeof charts !== "undefined" && charts.length === 1);
          expectEq(await f.evaluate(() => charts[0].options.plugins.title.text), "TABMENT.EINW", "diagramm: chart");
        },
        "struc.diagram": async (popup) => {
          await popup.waitForURL(/DiagrammSelect\.html$/);
          expectEq(await popup.title(), "Diagramm Auswahl", "diagramm: the chooser window");
          await popup.close();
        },
      },
    };
    const files = fs.readdirSync(examplesDir).filter((f) => f.endsWith(".velk")).sort();
    expectEq(files.join(" "), Object.keys(shows).sort().join(" "), "every example is checked");
    for (const file of files) {
      const program = fs.readFileSync(path.join(examplesDir, file), "utf8");
      const lines = program.split("\n");
      const comment = lines.slice(0, lines.findIndex((l) => !l.startsWith("#")))
        .map((l) => l.replace(/^#\s*/, "")).join(" ");
      const named = [...comment.matchAll(/output form "([^"]+)"/g)].map((m) => m[1]);
      expectEq(named.join(" "), Object.keys(shows[file]).join(" "), `${file}: forms named in its first comment`);
      for (const form of named) {
        expect(form in valueOf, `${file}: the output list offers ${form}`);
        await page.selectOption("#output-type", valueOf[form]);
        await page.fill("#velk", program);
        if (form === "struc.diagram") {
          const [popup] = await Promise.all([context.waitForEvent("page"), page.click("#run_btn")]);
          await page.waitForFunction(() => !document.getElementById("run_btn").disabled);
          await shows[file][form](popup);
          continue;
        }
        await page.click("#run_btn");
        await page.waitForFunction(() => !document.getElementById("run_btn").disabled);
        await shows[file][form]();
      }
    }
  });

  await check("the multi-diagram page says when there is nothing to draw, and its charts fit the frame", async () => {
    await page.selectOption("#output-type", "diagram2022");
    await page.selectOption("#diagramm-type", "line");
    await runProgram(page, "staedte.tab\ngib (STADT, LAND) m", { output: "diagram2022" });
    let f = await waitFor(async () => page.frames().find((x) => x.url().endsWith("chart2022/pie.html")), "the frame");
    await f.waitForSelector("#nothing");
    expectEq(await f.textContent("#nothing"), "The result has no numbers to draw.", "the message");
    for (const type of ["bar", "line", "pie"]) {
      await page.selectOption("#diagramm-type", type);
      await runProgram(page, "staedte.tab\ngib (STADT, EINW) m", { output: "diagram2022" });
      f = await waitFor(async () => page.frames().find((x) => x.url().endsWith("chart2022/pie.html")), "the frame");
      await f.waitForFunction(() => typeof charts !== "undefined" && charts.length === 1);
      const fit = await f.evaluate(() => {
        const c = document.querySelector("canvas").getBoundingClientRect();
        return { bottom: c.bottom, height: c.height, frame: window.innerHeight, nothing: document.getElementById("nothing") };
      });
      expect(fit.bottom <= fit.frame && fit.height > 100, `${type}: the chart fits the frame: ${JSON.stringify(fit)}`);
      expectEq(fit.nothing, null, `${type}: no message beside a chart`);
    }
    await page.screenshot({ path: path.join(buildDir, "browser_data_chart_fits.png") });
  });

  await check("leaving the page or loading a file asks first while the program was changed since it was loaded or saved", async () => {
    const p = await context.newPage();
    const seen = watchDialogs(p);
    await p.goto(`${base}/web/index.html`, { waitUntil: "networkidle" });
    // Unchanged: no question.
    await p.reload({ waitUntil: "networkidle" });
    expectEq(seen.join("|"), "", "no question for an empty editor");
    // Changed: the question; staying keeps the text.
    await p.click("#velk");
    await p.keyboard.type("1 + 2");
    seen.dismiss = true;
    await p.evaluate(() => setTimeout(() => location.reload(), 0));
    await waitFor(() => seen.length > 0, "the question");
    expectEq(seen.join("|"), "(beforeunload)", "asked before leaving");
    expectEq(await p.inputValue("#velk"), "1 + 2", "the program is still there");
    // Saved: no question.
    seen.length = 0;
    seen.dismiss = false;
    await p.fill("#filename", "kept.velk");
    await p.evaluate(() => save());
    expectEq(seen.join("|"), 'wrote the file "kept.velk"', "saved");
    seen.length = 0;
    await p.reload({ waitUntil: "networkidle" });
    expectEq(seen.join("|"), "", "no question after the save");
    // Loaded and then changed: the question again.
    await p.click("#load_btn");
    await p.click("#files a >> text=kept.velk");
    await p.waitForFunction(() => document.getElementById("velk").value !== "");
    await p.reload({ waitUntil: "networkidle" });
    expectEq(seen.join("|"), "", "no question after a load");
    await p.click("#load_btn");
    await p.click("#files a >> text=kept.velk");
    await p.waitForFunction(() => document.getElementById("velk").value !== "");
    await p.click("#velk");
    await p.keyboard.press("End");
    await p.keyboard.type(" + 4");
    seen.dismiss = true;
    await p.evaluate(() => setTimeout(() => location.reload(), 0));
    await waitFor(() => seen.length > 0, "the question");
    expectEq(seen.join("|"), "(beforeunload)", "asked after a change to a loaded program");
    // Loading a file in its place asks too: no keeps the program and the
    // load panel, yes loads the file.
    const question = 'The program in the editor has changes that are not saved. Replace it by "kept.velk"?';
    const changed = await p.inputValue("#velk");
    seen.length = 0;
    await p.click("#load_btn");
    await p.click("#files a >> text=kept.velk");
    await waitFor(() => seen.length > 0, "the question");
    expectEq(seen.join("|"), question, "asked before a load");
    expectEq(await p.inputValue("#velk"), changed, "the program is still there");
    expect(await p.isVisible("#load_tab"), "the load panel stays open");
    seen.length = 0;
    seen.dismiss = false;
    await p.click("#files a >> text=kept.velk");
    await p.waitForFunction(() => !document.getElementById("velk").value.includes("+ 4"));
    expectEq(seen.join("|"), question, "asked, and loaded on yes");
    await p.close();
  });
}

runSuite(velkBin, fill, ({ context, base, workdir }) => runChecks(context, base, workdir)).catch((e) => {
  console.error(e);
  process.exit(1);
});
