'use strict';
// The page as it loads: markup, theme, stored language, and the greeting's timing and skip.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, withPage: withServerPage, activeScreens, calls, pageErrors, classes, skipGreeting } = require('./support');

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.close());

const withPage = (options, body) => withServerPage(server, options, body);

const MARKUP_TEXTS = {
  langTitle: 'Выберите язык',
  langSub: 'Select your language / Выберите язык',
  readyTitle: 'Всё готово',
  readySub: 'Nelvo будет установлен в AppData\\Roaming\\nelvo',
  install: 'Установить',
  stageStart: 'Подготовка…',
};

const i18nTexts = (page) =>
  page.$$eval('[data-i18n]', (els) => Object.fromEntries(els.map((el) => [el.dataset.i18n, el.textContent])));

test('the state at load', () =>
  withPage({}, async (page) => {
    assert.deepEqual(await activeScreens(page), ['screen-intro']);
    assert.deepEqual(await classes(page, 'body'), []);
    assert.ok((await classes(page, '#install-err')).includes('hidden'));
    assert.deepEqual(await classes(page, '#intro-fx'), []);
    assert.equal(await page.$eval('#pct-num', (el) => el.parentElement.textContent), '0%');
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.equal(await page.getAttribute('html', 'data-theme'), null);
    assert.deepEqual(await i18nTexts(page), MARKUP_TEXTS);
    assert.deepEqual(await calls(page), []);
    // Both listeners are registered as the script starts.
    assert.deepEqual(await page.evaluate(() => Object.keys(window.__stub.listeners).sort()), ['progress', 'win-max']);
    assert.deepEqual(await pageErrors(page), []);
  }));

test('the document: head, layers, title bar and screens in order', () =>
  withPage({}, async (page) => {
    const shape = await page.evaluate(() => {
      const tag = (el) => el.tagName.toLowerCase() + (el.id ? `#${el.id}` : '') + [...el.classList].map((c) => `.${c}`).join('');
      const script = document.body.lastElementChild;
      return {
        head: [...document.head.children].map((el) => el.outerHTML),
        body: [...document.body.children].map(tag),
        bgwrap: [...document.querySelector('.bgwrap').children].map(tag),
        titlebar: [...document.getElementById('titlebar').children].map(tag),
        screens: [...document.querySelectorAll('main > section')].map(tag),
        labels: [...document.querySelectorAll('.win-btn')].map((b) => [b.getAttribute('aria-label'), b.textContent]),
        script: [script.getAttribute('src'), script.type, script.defer, script.async],
        intro: document.getElementById('screen-intro').getAttribute('title'),
        cards: [...document.querySelectorAll('.lang-card')].map((c) => [c.dataset.lang, c.textContent.trim()]),
      };
    });
    assert.deepEqual(shape.head, [
      '<meta charset="utf-8">',
      '<meta name="viewport" content="width=device-width, initial-scale=1">',
      '<title>nelvo setup</title>',
      '<link rel="stylesheet" href="fonts.css">',
      '<link rel="stylesheet" href="style.css">',
    ]);
    assert.deepEqual(shape.body, ['div.bgwrap', 'canvas#intro-fx', 'div.app', 'script']);
    assert.deepEqual(shape.bgwrap, ['div#stars.stars', 'div.veil']);
    assert.deepEqual(shape.titlebar, [
      'img.logo',
      'span.brand',
      'span.title-spacer',
      'button#btn-min.win-btn',
      'button#btn-max.win-btn',
      'button#btn-close.win-btn.close',
    ]);
    assert.deepEqual(shape.screens, [
      'section#screen-intro.screen.active',
      'section#screen-lang.screen',
      'section#screen-ready.screen.center',
      'section#screen-progress.screen',
    ]);
    assert.deepEqual(shape.labels, [
      ['minimize', '\u2013'],
      ['maximize', ''],
      ['close', '\u2715'],
    ]);
    assert.deepEqual(shape.script, ['app.js', '', false, false]);
    assert.equal(shape.intro, 'click to skip');
    assert.deepEqual(shape.cards, [
      ['ru', 'Русский'],
      ['en', 'English'],
    ]);
  }));

const THEMES = [
  {
    theme: 'dark',
    attr: null,
    image: 'stars-dark.png',
    glow: 'rgba(0, 0, 0, 0.55) 0px 1px 14px',
    tokens: {
      '--bg': '#0d0e0e',
      '--bg-rgb': '13, 14, 14',
      '--surface': '#131414',
      '--surface2': '#181919',
      '--border': 'rgba(255, 255, 255, 0.08)',
      '--border2': 'rgba(255, 255, 255, 0.13)',
      '--fg': '#ececee',
      '--fg2': '#b6b6b9',
      '--fg3': '#96969a',
      '--accent': '#d4d4d8',
      '--hover': 'rgba(255, 255, 255, 0.055)',
      '--active': 'rgba(255, 255, 255, 0.095)',
      '--fill-btn-bg': 'rgba(255, 255, 255, 0.92)',
      '--fill-btn-fg': '#0d1418',
      '--ok': '#4ade80',
      '--warn': '#e4b341',
    },
  },
  {
    theme: 'light',
    attr: 'light',
    image: 'stars-white.png',
    glow: 'rgba(255, 255, 255, 0.75) 0px 1px 12px',
    tokens: {
      '--bg': '#f5f6f8',
      '--bg-rgb': '245, 246, 248',
      '--surface': '#ffffff',
      '--surface2': '#f0f2f5',
      '--border': 'rgba(24, 32, 44, 0.10)',
      '--border2': 'rgba(24, 32, 44, 0.17)',
      '--fg': '#20242b',
      '--fg2': '#525b68',
      '--fg3': '#77808d',
      '--accent': '#566477',
      '--hover': 'rgba(30, 42, 58, 0.055)',
      '--active': 'rgba(30, 42, 58, 0.09)',
      '--fill-btn-bg': '#303b49',
      '--fill-btn-fg': '#ffffff',
      '--ok': '#4ade80',
      '--warn': '#e4b341',
    },
  },
];

for (const c of THEMES) {
  test(`${c.theme} theme: root attribute, tokens and background image`, () =>
    withPage({ theme: c.theme }, async (page) => {
      assert.equal(await page.getAttribute('html', 'data-theme'), c.attr);
      const tokens = await page.evaluate(
        (names) => names.map((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim()),
        Object.keys(c.tokens),
      );
      assert.deepEqual(Object.fromEntries(Object.keys(c.tokens).map((n, i) => [n, tokens[i]])), c.tokens);
      const font = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
      assert.match(font, /^-apple-system, BlinkMacSystemFont, "SF Pro Text", "SF Pro Display", "Helvetica Neue", Inter, "Segoe UI", sans-serif$/);
      assert.equal(await page.$eval('#screen-lang h1', (el) => getComputedStyle(el).textShadow), c.glow);

      // The image is set at once; the fade starts one frame later.
      assert.equal(await page.$eval('#stars', (el) => el.style.backgroundImage), `url("${c.image}")`);
      assert.deepEqual(await classes(page, 'body'), []);
      await page.clock.runFor(20);
      assert.deepEqual(await classes(page, 'body'), ['stars-on']);
      // 1600 x 900, 8-bit RGB without alpha, not interlaced, on a pure ground at the corners.
      const png = fs.readFileSync(path.join(__dirname, '..', '..', 'dist', c.image));
      assert.equal(png.toString('latin1', 12, 16), 'IHDR');
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25], png[28]], [1600, 900, 8, 2, 0]);
      const corners = await page.evaluate(async (src) => {
        const img = new Image();
        img.src = src;
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(img, 0, 0);
        return [[0, 0], [canvas.width - 1, 0], [0, canvas.height - 1], [canvas.width - 1, canvas.height - 1]].map(
          ([x, y]) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)],
        );
      }, c.image);
      assert.deepEqual(corners, Array(4).fill(Array(3).fill(c.theme === 'light' ? 255 : 0)));

      // The theme is settled once: a later change of the system setting changes nothing.
      await page.emulateMedia({ colorScheme: c.theme === 'light' ? 'dark' : 'light' });
      await page.clock.runFor(100);
      assert.equal(await page.getAttribute('html', 'data-theme'), c.attr);
    }));
}

const STORED = [
  {
    stored: 'ru',
    lang: 'ru',
    texts: { ...MARKUP_TEXTS, langSub: 'Интерфейс установщика / The installer UI' },
  },
  {
    stored: 'en',
    lang: 'en',
    texts: {
      langTitle: 'Select your language',
      langSub: 'Выберите язык / The installer UI',
      readyTitle: 'All set',
      readySub: 'Nelvo will be installed to AppData\\Roaming\\nelvo',
      install: 'Install',
      stageStart: 'Preparing…',
    },
  },
  { stored: 'xx', lang: 'en', texts: MARKUP_TEXTS },
];

for (const c of STORED) {
  test(`stored language "${c.stored}" before the greeting`, () =>
    withPage({ storedLang: c.stored }, async (page) => {
      assert.deepEqual(await i18nTexts(page), c.texts);
      assert.equal(await page.getAttribute('html', 'lang'), c.lang);
      // The stored code only pre-sets texts: the greeting still plays, then asks for a choice.
      await page.clock.runFor(1400);
      assert.deepEqual(await classes(page, '#intro-fx'), ['on']);
      await skipGreeting(page);
      assert.deepEqual(await activeScreens(page), ['screen-lang']);
      await page.click('.lang-card[data-lang="en"]');
      assert.equal(await page.evaluate(() => localStorage.getItem('nelvo-setup-lang')), 'en');
    }));
}

test('t falls back to English, then to the key', () =>
  withPage({ storedLang: 'xx' }, async (page) => {
    assert.deepEqual(await page.evaluate(() => [t('readyTitle'), t('noSuchKey')]), ['All set', 'noSuchKey']);
  }));

const greetingStarted = (page) => page.evaluate(() => IntroFx.phase !== 'idle');

for (const c of [
  { fonts: 'ready', start: 1400 },
  { fonts: 'never', start: 2900 },
]) {
  test(`the greeting starts ${c.start} ms after the boot when the fonts are ${c.fonts}`, () =>
    withPage({ fonts: c.fonts }, async (page) => {
      await page.clock.runFor(c.start - 1);
      assert.equal(await greetingStarted(page), false);
      assert.deepEqual(await activeScreens(page), ['screen-intro']);
      await page.clock.runFor(1);
      assert.equal(await greetingStarted(page), true);
      assert.deepEqual(await classes(page, '#intro-fx'), ['on']);
      assert.equal(await page.evaluate(() => IntroFx.word), 'Hello');
    }));
}

// Runs the fake clock in frame-sized steps until the page reports true, within a bound.
async function runUntil(page, predicate, limitMs) {
  for (let spent = 0; spent < limitMs; spent += 16) {
    if (await page.evaluate(predicate)) return spent;
    await page.clock.runFor(16);
  }
  throw new Error(`condition not reached within ${limitMs} ms`);
}

const canvasBlank = (page) =>
  page.evaluate(() => {
    const { ctx, canvas } = IntroFx;
    const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return false;
    return true;
  });

const SKIPS = [
  { when: 'before it starts', reach: async (page) => page.clock.runFor(700) },
  {
    when: 'during a word',
    reach: async (page) => {
      await page.clock.runFor(1400 + 1200);
      assert.equal(await page.evaluate(() => IntroFx.phase), 'hold');
    },
  },
  {
    when: 'during a gap',
    reach: async (page) => {
      await page.clock.runFor(1400);
      await runUntil(page, () => IntroFx.phase === 'idle', 4000);
      assert.equal(await page.evaluate(() => IntroFx.word), 'Hello');
    },
  },
];

for (const c of SKIPS) {
  test(`a click ${c.when} skips the greeting for good`, () =>
    withPage({}, async (page) => {
      await c.reach(page);
      await skipGreeting(page);
      assert.deepEqual(await activeScreens(page), ['screen-lang']);
      assert.deepEqual(await classes(page, '#intro-fx'), []);
      assert.equal(await canvasBlank(page), true);
      // Nothing further is drawn: no word starts again, and the language screen stays.
      for (let i = 0; i < 12; i++) {
        await page.clock.runFor(1000);
        assert.deepEqual(
          await page.evaluate(() => [IntroFx.phase, IntroFx.raf, IntroFx.parts.length, introDone]),
          ['idle', 0, 0, true],
        );
      }
      assert.deepEqual(await activeScreens(page), ['screen-lang']);
      assert.equal(await page.evaluate(() => IntroFx.word), c.when === 'before it starts' ? '' : 'Hello');
    }));
}

test('the greeting plays its four words and ends on the language screen', () =>
  withPage({}, async (page) => {
    await page.clock.runFor(1400);
    const words = [];
    await runUntil(
      page,
      () => {
        const seen = (window.__words = window.__words || []);
        if (IntroFx.word && seen[seen.length - 1] !== IntroFx.word) seen.push(IntroFx.word);
        return introDone;
      },
      14000,
    );
    words.push(...(await page.evaluate(() => window.__words)));
    assert.deepEqual(words, ['Hello', 'Привет', 'Select language', 'Выберите язык']);
    assert.deepEqual(await activeScreens(page), ['screen-lang']);
    assert.deepEqual(await classes(page, '#intro-fx'), []);
  }));

test('a word runs its phases in order within their bounds', () =>
  withPage({}, async (page) => {
    await page.clock.runFor(1400);
    const phases = [];
    let last = null;
    for (let t = 0; t < 4000; t += 16) {
      const phase = await page.evaluate(() => IntroFx.phase);
      if (phase !== last) phases.push([phase, t]);
      last = phase;
      if (phase === 'idle') break;
      await page.clock.runFor(16);
    }
    assert.deepEqual(
      phases.map(([p]) => p),
      ['in', 'morph', 'hold', 'out', 'idle'],
    );
    const length = (i) => phases[i + 1][1] - phases[i][1];
    // "in": 0.55 s plus the largest delay (up to 0.22 s); then 0.35, 0.65 and 0.62 s, each
    // lengthened by up to a frame.
    assert.ok(length(0) >= 550 && length(0) <= 820, `in ${length(0)}`);
    assert.ok(length(1) >= 350 && length(1) <= 370, `morph ${length(1)}`);
    assert.ok(length(2) >= 650 && length(2) <= 670, `hold ${length(2)}`);
    assert.ok(length(3) >= 610 && length(3) <= 640, `out ${length(3)}`);
  }));

for (const c of [
  { width: 940, fs: 52 },
  { width: 760, fs: 42 },
]) {
  test(`the greeting is set at ${c.fs} px in a window ${c.width} px wide`, () =>
    withPage({ width: c.width }, async (page) => {
      await page.clock.runFor(1400);
      const fx = await page.evaluate(() => [IntroFx.fs, IntroFx.W, IntroFx.canvas.width, IntroFx.fgColor]);
      assert.deepEqual(fx, [c.fs, c.width, c.width, '#ececee']);
      assert.ok(await page.evaluate(() => IntroFx.parts.length > 100));
      // The content column stays 580 px wide at every allowed width.
      await skipGreeting(page);
      assert.equal(await page.$eval('#screen-lang', (el) => el.getBoundingClientRect().width), 580);
    }));
}

test('every greeting word is sampled in the face it is then drawn in', () =>
  withPage({ fonts: 'real' }, async (page) => {
    // Record each word's dots as the greeting samples them.
    await page.evaluate(() => {
      window.__sampled = {};
      const build = IntroFx.build;
      IntroFx.build = function (word) {
        build.call(this, word);
        window.__sampled[word] = this.parts.map((p) => [p.tx, p.ty]);
      };
    });
    // The font files arrive in real time while the page's clock stands still; give them a
    // bounded while to arrive before the clock runs.
    await page
      .waitForFunction(() => [...document.fonts].every((f) => f.status !== 'loading'), null, { timeout: 5000 })
      .catch(() => {});
    await runUntil(page, () => introDone, 20000);
    const mismatches = await page.evaluate(async () => {
      const out = [];
      for (const word of INTRO_WORDS) {
        const font = `640 ${IntroFx.fs}px ${IntroFx.fontStack}`;
        await document.fonts.load(font, word);
        const again = sampleWord(word, font, IntroFx.W, IntroFx.H).map((p) => [p.tx, p.ty]);
        const sampled = window.__sampled[word] || [];
        if (JSON.stringify(again) !== JSON.stringify(sampled)) {
          out.push(`${word}: ${sampled.length} dots sampled, ${again.length} in the loaded face`);
        }
      }
      return out;
    });
    assert.deepEqual(mismatches, []);
  }));
