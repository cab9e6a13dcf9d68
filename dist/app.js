'use strict';

// ---- Shared helpers ---------------------------------------------------------------------------

const $ = (id) => document.getElementById(id);

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function show(id) {
  for (const screen of document.querySelectorAll('.screen')) screen.classList.remove('active');
  $(id).classList.add('active');
}

// ---- Texts and languages ----------------------------------------------------------------------

const I18N = {
  ru: {
    langTitle: 'Выберите язык',
    langSub: 'Интерфейс установщика / The installer UI',
    readyTitle: 'Всё готово',
    readySub: 'Nelvo будет установлен в AppData\\Roaming\\nelvo',
    install: 'Установить',
    stageStart: 'Подготовка…',
    stageFetch: 'Получение файлов…',
    stageDownload: 'Скачивание архива…',
    stageFiles: 'Копирование файлов Nelvo…',
    stageShortcut: 'Создание ярлыка…',
    stageLaunch: 'Запуск Nelvo…',
    stageDone: 'Готово!',
    errInstall: 'Ошибка установки',
  },
  en: {
    langTitle: 'Select your language',
    langSub: 'Выберите язык / The installer UI',
    readyTitle: 'All set',
    readySub: 'Nelvo will be installed to AppData\\Roaming\\nelvo',
    install: 'Install',
    stageStart: 'Preparing…',
    stageFetch: 'Fetching files…',
    stageDownload: 'Downloading archive…',
    stageFiles: 'Copying Nelvo files…',
    stageShortcut: 'Creating shortcut…',
    stageLaunch: 'Launching Nelvo…',
    stageDone: 'Done!',
    errInstall: 'Installation failed',
  },
};

const LANG_KEY = 'nelvo-setup-lang';

// A web view without storage behaves as a first start: no language is current.
function readStoredLang() {
  try {
    return localStorage.getItem(LANG_KEY) || null;
  } catch (e) {
    return null;
  }
}

let lang = readStoredLang();

function t(key) {
  const own = Object.prototype.hasOwnProperty.call(I18N, lang) ? I18N[lang][key] : '';
  return own || I18N.en[key] || key;
}

function applyLang() {
  for (const el of document.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
  document.documentElement.lang = lang || 'en';
}

function chooseLang(code) {
  lang = code;
  try {
    localStorage.setItem(LANG_KEY, code);
  } catch (e) {
    // Without storage the choice still holds for this run.
  }
  applyLang();
}

// ---- Theme ------------------------------------------------------------------------------------

function detectSystemTheme() {
  try {
    if (window.matchMedia && window.matchMedia('(prefers-color-scheme: light)').matches) return 'white';
  } catch (e) {
    // A failing query counts as the dark default.
  }
  return 'dark';
}

const theme = detectSystemTheme();

function applyThemeVars() {
  if (theme === 'white') document.documentElement.setAttribute('data-theme', 'light');
  else document.documentElement.removeAttribute('data-theme');
}

// ---- Greeting ---------------------------------------------------------------------------------

const INTRO_WORDS = ['Hello', 'Привет', 'Select language', 'Выберите язык'];

let introDone = false;

const easeOut = (u) => 1 - (1 - u) ** 3;

const IntroFx = {
  canvas: $('intro-fx'),
  ctx: $('intro-fx').getContext('2d'),
  W: 0,
  H: 0,
  dpr: 1,
  parts: [],
  phase: 'idle',
  pt: 0,
  raf: 0,
  last: 0,
  sprite: null,
  onDone: null,
  word: '',
  fs: 0,
  fontStack: '',
  fgColor: '',

  play(word, done) {
    this.onDone = done;
    this.build(word);
  },

  stop() {
    this.phase = 'idle';
    if (this.raf) cancelAnimationFrame(this.raf);
    this.raf = 0;
    this.ctx.clearRect(0, 0, this.W, this.H);
    this.canvas.classList.remove('on');
    this.parts = [];
  },

  build(word) {
    this.dpr = Math.min(2, window.devicePixelRatio || 1);
    this.W = window.innerWidth;
    this.H = window.innerHeight;
    this.canvas.width = Math.round(this.W * this.dpr);
    this.canvas.height = Math.round(this.H * this.dpr);
    this.ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);

    const fg = getComputedStyle(document.documentElement).getPropertyValue('--fg').trim();
    this.fgColor = fg || '#ececee';
    this.sprite = makeSprite(this.fgColor);

    this.word = word;
    this.fontStack = getComputedStyle(document.body).fontFamily;
    this.fs = Math.round(Math.min(52, Math.max(30, this.W * 0.055)));
    this.parts = sampleWord(word, this.font(), this.W, this.H);

    this.phase = 'in';
    this.pt = 0;
    this.last = 0;
    this.canvas.classList.add('on');
    if (!this.raf) this.raf = requestAnimationFrame(this.tick);
  },

  font() {
    return `640 ${this.fs}px ${this.fontStack}`;
  },

  tick: (now) => IntroFx.frame(now),

  frame(now) {
    if (this.phase === 'idle') {
      this.raf = 0;
      return;
    }
    this.raf = requestAnimationFrame(this.tick);
    if (this.last === 0) this.last = now;
    // Capped so that a word resumes where it stopped after frames were withheld.
    this.pt += Math.min(0.05, (now - this.last) / 1000);
    this.last = now;

    const ctx = this.ctx;
    ctx.clearRect(0, 0, this.W, this.H);
    ctx.globalAlpha = 1;

    let next = null;
    if (this.phase === 'in') {
      let arrived = true;
      for (const p of this.parts) {
        const u = Math.min(1, Math.max(0, (this.pt - p.d) / 0.55));
        if (u < 1) arrived = false;
        const e = easeOut(u);
        this.dot(p.tx + p.ox * (1 - e), p.ty + p.oy * (1 - e), p.s, e);
      }
      if (arrived) next = 'morph';
    } else if (this.phase === 'morph') {
      const e = easeOut(Math.min(1, this.pt / 0.35));
      for (const p of this.parts) this.dot(p.tx, p.ty, p.s, 1 - e);
      this.text(e);
      if (this.pt >= 0.35) next = 'hold';
    } else if (this.phase === 'hold') {
      this.text(1);
      if (this.pt >= 0.65) next = 'out';
    } else if (this.phase === 'out') {
      const e = easeOut(Math.min(1, this.pt / 0.85));
      this.text(1 - e);
      let visible = false;
      for (const p of this.parts) {
        if (1 - e > 0.02) visible = true;
        this.dot(p.tx + p.dx * e, p.ty + p.dy * e, p.s, 1 - e);
      }
      if (!visible) {
        this.finish();
        return;
      }
    }
    if (next) {
      this.phase = next;
      this.pt = 0;
    }
  },

  finish() {
    const done = this.onDone;
    this.onDone = null;
    this.stop();
    if (done) done();
  },

  dot(x, y, s, a) {
    if (a <= 0.01) return;
    const size = 2.6 * s;
    this.ctx.globalAlpha = Math.min(1, a) * 0.92;
    this.ctx.drawImage(this.sprite, x - size / 2, y - size / 2, size, size);
  },

  text(a) {
    if (a <= 0.01) return;
    const ctx = this.ctx;
    ctx.globalAlpha = Math.min(1, a);
    ctx.fillStyle = this.fgColor;
    ctx.font = this.font();
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(this.word, this.W / 2, this.H / 2);
  },
};

// The soft dot every particle is drawn with, in the theme's text colour.
function makeSprite(color) {
  let hex = color.replace('#', '');
  if (hex.length === 3) hex = hex.replace(/./g, '$&$&');
  const rgb = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ');
  const sprite = document.createElement('canvas');
  sprite.width = 32;
  sprite.height = 32;
  const ctx = sprite.getContext('2d');
  const g = ctx.createRadialGradient(16, 16, 0, 16, 16, 16);
  g.addColorStop(0, `rgba(${rgb}, 1)`);
  g.addColorStop(0.35, `rgba(${rgb}, 0.55)`);
  g.addColorStop(1, `rgba(${rgb}, 0)`);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, 32, 32);
  return sprite;
}

// One particle per 3 px grid point inside the word's letters.
function sampleWord(word, font, W, H) {
  const off = document.createElement('canvas');
  off.width = W;
  off.height = H;
  const ctx = off.getContext('2d', { willReadFrequently: true });
  ctx.fillStyle = '#fff';
  ctx.font = font;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(word, W / 2, H / 2);
  const data = W > 0 && H > 0 ? ctx.getImageData(0, 0, W, H).data : [];
  const parts = [];
  for (let y = 0; y < H; y += 3) {
    for (let x = 0; x < W; x += 3) {
      if (data[(y * W + x) * 4 + 3] > 120) parts.push(makeParticle(x, y));
    }
  }
  return parts;
}

function makeParticle(x, y) {
  const a1 = 2 * Math.PI * Math.random();
  const a2 = 2 * Math.PI * Math.random();
  const inDist = 16 + 30 * Math.random();
  const outDist = 30 + 50 * Math.random();
  return {
    tx: x,
    ty: y,
    ox: Math.cos(a1) * inDist,
    oy: Math.sin(a1) * inDist,
    dx: Math.cos(a2) * outDist,
    dy: Math.sin(a2) * outDist,
    d: 0.22 * Math.random(),
    s: 1.6 + 2.6 * Math.random(),
  };
}

async function playIntro() {
  if (introDone) return;
  show('screen-intro');
  for (const word of INTRO_WORDS) {
    if (introDone) return;
    await new Promise((resolve) => IntroFx.play(word, resolve));
    if (introDone) return;
    await wait(140);
  }
  finishIntro();
}

function finishIntro() {
  if (introDone) return;
  introDone = true;
  IntroFx.stop();
  show('screen-lang');
}

// ---- Controller -------------------------------------------------------------------------------

const STAGE_KEY = {
  fetch: 'stageFetch',
  download: 'stageDownload',
  files: 'stageFiles',
  shortcut: 'stageShortcut',
  launch: 'stageLaunch',
  done: 'stageDone',
};

const ignore = () => {};

function invoke(command) {
  try {
    return Promise.resolve(window.__webview__.invoke(command, {}));
  } catch (e) {
    return Promise.reject(e);
  }
}

function listen(event, handler) {
  try {
    return Promise.resolve(window.__webview__.listen(event, handler));
  } catch (e) {
    return Promise.reject(e);
  }
}

function startBackground() {
  const file = theme === 'white' ? 'stars-white.png' : 'stars-dark.png';
  $('stars').style.backgroundImage = `url("${file}")`;
  // One frame later, so the fade runs from the invisible state.
  requestAnimationFrame(() => document.body.classList.add('stars-on'));
}

// A face loads only once a glyph of its range is shown, but the greeting samples its words from a
// canvas before they are shown: every face the words and screens of both languages use is asked for.
function fontsReady() {
  if (!document.fonts || !document.fonts.ready) return new Promise(ignore);
  const stack = getComputedStyle(document.body).fontFamily;
  const texts = [...INTRO_WORDS, ...Object.values(I18N).flatMap(Object.values)].join('');
  return Promise.all([document.fonts.load(`640 16px ${stack}`, texts), document.fonts.ready]);
}

async function boot() {
  applyThemeVars();
  if (lang === 'ru' || lang === 'en') applyLang();
  startBackground();
  await Promise.race([fontsReady().catch(ignore), wait(1500)]);
  await wait(1400);
  playIntro();
}

function hideError() {
  $('install-err').classList.add('hidden');
}

function setProgress(pct) {
  $('pct-num').textContent = String(pct);
  $('bar-fill').style.width = `${pct}%`;
}

async function startInstall() {
  hideError();
  setProgress(0);
  $('stage-text').textContent = t('stageStart');
  show('screen-progress');
  try {
    await invoke('install');
  } catch (err) {
    // On success the native side closes the window itself; only a failure comes back here.
    const note = $('install-err');
    note.textContent = `${t('errInstall')}: ${String(err)}`;
    note.classList.remove('hidden');
    show('screen-ready');
  }
}

function onProgress(event) {
  const { pct, stage } = event.payload || {};
  setProgress(pct);
  if (stage && Object.prototype.hasOwnProperty.call(STAGE_KEY, stage)) {
    $('stage-text').textContent = t(STAGE_KEY[stage]);
  }
}

let dragging = false;

const onWindowButton = (event) => event.target instanceof Element && event.target.closest('.win-btn') !== null;

function registerHandlers() {
  for (const card of document.querySelectorAll('.lang-card[data-lang]')) {
    card.addEventListener('mouseenter', () => document.body.classList.add('lang-hover'));
    card.addEventListener('mouseleave', () => document.body.classList.remove('lang-hover'));
    card.addEventListener('click', () => {
      document.body.classList.remove('lang-hover');
      chooseLang(card.dataset.lang);
      hideError();
      show('screen-ready');
    });
  }

  $('btn-install').addEventListener('click', startInstall);

  $('btn-min').addEventListener('click', () => invoke('win_minimize').catch(ignore));
  $('btn-max').addEventListener('click', () => invoke('win_maximize').catch(ignore));
  $('btn-close').addEventListener('click', () => invoke('win_close').catch(ignore));

  const bar = $('titlebar');
  bar.addEventListener('mousedown', (event) => {
    if (event.button === 0 && !onWindowButton(event)) dragging = true;
  });
  bar.addEventListener('mousemove', (event) => {
    const armed = dragging && event.buttons !== 0;
    dragging = false;
    if (armed) invoke('win_dragging').catch(ignore);
  });
  bar.addEventListener('dblclick', (event) => {
    if (!onWindowButton(event)) invoke('win_maximize').catch(ignore);
  });

  listen('progress', onProgress).catch(ignore);
  listen('win-max', (event) => document.body.classList.toggle('maximized', event.payload === true)).catch(ignore);
}

// ---- Start ------------------------------------------------------------------------------------

window.addEventListener('click', () => {
  if (!introDone) finishIntro();
});
registerHandlers();
boot();
